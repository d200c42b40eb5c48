// Linked into the test programs that open SDL windows. SDL unloads the GL driver it loaded
// (dlclose) when its video closes; what the driver still holds then is unreachable and the leak
// checker of sanitized builds reports it, with stacks in the unloaded driver that name nothing.
// Kept loaded until the process ends, that memory stays reachable from the driver's globals,
// so the check stays on for these programs' own allocations.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int dlclose(void*) { return 0; }
#endif
