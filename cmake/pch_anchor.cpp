// The source of the targets that only compile the precompiled headers.
