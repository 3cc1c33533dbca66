// The plug-in executable; the entry is wired once the runtime exists.
int main() { return 0; }
