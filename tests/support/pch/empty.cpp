// The target that builds the test programs' precompiled header needs a source file.
