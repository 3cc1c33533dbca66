// The plug-in executable: initialises translation and colours, then hands
// the plug-in object to the runtime.
#include "i18n/i18n.h"
#include "meridex/terminal/color.h"
#include "platform/process.h"
#include "plugin/start.h"
#include "vornix_plugin.h"

int main(int argc, char** argv) {
  platform::InitProcess(argc, argv);
  platform::EndProcess(vornixplugin::RunProcess([] {
    i18n::Init();
    terminal::Init();
    // Lives until the process ends: what it holds is the operating
    // system's to free, not the run's.
    static vornixplugin::VornixPlugin vornix;
    plugin::Start(vornix);
  }));
}
