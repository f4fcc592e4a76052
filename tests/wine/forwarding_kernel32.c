/* A stand-in for a system DLL whose one export forwards to a function that is a stub
   in Wine, for the import check's following of forwarders (tests/imports): never
   loaded, only read. */
int forwarding_kernel32_unused;
