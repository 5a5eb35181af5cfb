// The precompiled headers are made for this target and reused by targets compiled the same way.
