// Leaks inside the system's graphics stack (SDL's D-Bus link, the X11
// libraries SDL loads, the Vulkan loader and its drivers with LLVM) are not
// ours to mend; without these suppressions the address-sanitizer builds of
// the window and Vulkan tests would fail on them. Compiled into those test
// programs only.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libSDL2\n"
         "leak:libX11\n"
         "leak:libvulkan.so\n"
         "leak:libvulkan_lvp.so\n"
         "leak:libLLVM\n";
}
#endif
