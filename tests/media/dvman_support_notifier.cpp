// The stream-tap tests' helpers (pipelines driven from the user-interface
// thread, the DV file whose frames carry their own index in the time code and
// the recording time), built into this test program as well.
#include "../taps/notifier_support.cpp"
