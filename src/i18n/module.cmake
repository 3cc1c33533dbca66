# The built-in catalogue files live in package `resources`, which is declared
# here because it exists only to serve this package.
vx_module(resources src/resources DEPS platform)
target_link_libraries(i18n PUBLIC resources)
