# The end-to-end run starts the stand-in core of the build tree (found through QUILLMARSH_BIN_DIR).
add_dependencies(connection_tests korvane-core korvane-core-library)
