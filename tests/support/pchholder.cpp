// The one source of the libraries that hold the test programs' precompiled headers.
int drenmor_testpch_holder() { return 0; }
