// A library of the host's own, declared with a plain add_library: its kind
// (static or shared) is the host's choice alone, whatever qortree builds.
int HostLibraryAnswer() { return 42; }
