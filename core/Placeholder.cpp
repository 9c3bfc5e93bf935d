// Removed once the core's own sources exist.
