# The INTERFACE target every first-party target links: language level, warnings and Qt hygiene.
add_library(quillmarsh_common INTERFACE)
target_compile_features(quillmarsh_common INTERFACE cxx_std_23)
target_compile_options(quillmarsh_common INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    # A target whose records are built naming only some fields sets QUILLMARSH_PARTIAL_INITIALIZERS. The option must
    # follow -Wextra, as clang takes the last of the two; a target's own options would come first.
    $<$<BOOL:$<TARGET_PROPERTY:QUILLMARSH_PARTIAL_INITIALIZERS>>:-Wno-missing-field-initializers>
    $<$<AND:$<CONFIG:Release>,$<CXX_COMPILER_ID:GNU>>:-Wno-restrict>   # g++ 12 false positive inside std::string at -O2
    # Line tables and function names in optimised builds too: log origins and crash traces need file:line.
    $<$<CONFIG:Release,MinSizeRel>:-g1>
    # A faster program start: inline functions stay out of the dynamic symbol tables, and calls within a library
    # need not allow for another library replacing the callee. Not with the project's libraries as shared objects
    # (a Release test build): the templates instantiated once in a library (the option holders) must stay visible
    # to the test programs that link it.
    $<$<AND:$<CONFIG:Release,MinSizeRel>,$<NOT:$<BOOL:${QUILLMARSH_SHARED_LIBS}>>>:-fvisibility-inlines-hidden>
    $<$<CONFIG:Release,MinSizeRel>:-fno-semantic-interposition>
    $<$<BOOL:${QUILLMARSH_WERROR}>:-Werror>
    # In a unity build every source is an included file, where GCC takes file-local types for a header's.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${CMAKE_UNITY_BUILD}>>:-Wno-subobject-linkage>)
target_compile_definitions(quillmarsh_common INTERFACE
    QT_NO_KEYWORDS                       # signals/slots/emit clash with gRPC and Boost; use Q_SIGNALS/Q_EMIT
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_JAVA_STYLE_ITERATORS
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)

# clang (the sanitizer build's compiler, several times faster than g++ on this code) before version 19 needs the
# concepts level set right for the standard library's <expected>.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/clang_cpp_concepts.h>")
endif()

# Sanitizers apply to the whole build tree so every library and the stand-in core are instrumented alike.
# Kept cheap to build, as CI builds this on two cores: the alignment and null checks of UBSan made the template-heavy
# files about 30 % slower to compile, so they are off here; the program's own sources take the null check back
# (CMakeLists.txt), test code goes without. Address checks are calls rather than inline code, and gold links the
# gigabyte-sized test programs in about half the time.
if(QUILLMARSH_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined
                        "$<$<CXX_COMPILER_ID:GNU>:--param=asan-instrumentation-with-call-threshold=0>"
                        "$<$<CXX_COMPILER_ID:Clang>:SHELL:-mllvm -asan-instrumentation-with-call-threshold=0>")
    add_link_options(-fsanitize=address,undefined -fuse-ld=gold)
endif()

# Release links: only the shared libraries a binary really uses are loaded, and their symbol hash tables are
# optimised for lookup (libApp alone pulls in gRPC, protobuf and their many helper libraries at start).
add_link_options($<$<CONFIG:Release,MinSizeRel>:LINKER:-O1,--as-needed>)

# Fails the build when a logic source includes a QtWidgets header (logic must stay free of widgets).
function(quillmarsh_forbid_widgets target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE absolute)
        if(absolute MATCHES "\\.(h|hpp|cpp)$")
            list(APPEND files ${absolute})
        endif()
    endforeach()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_no_widgets.stamp)
    # A list in a command argument would be split into several arguments; pass it joined by '|'.
    string(REPLACE ";" "|" joined "${files}")
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DFILES=${joined} -DSTAMP=${stamp}
                -P ${PROJECT_SOURCE_DIR}/cmake/check_no_widgets.cmake
        DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_no_widgets.cmake
        COMMENT "Checking ${target} for QtWidgets includes"
        VERBATIM)
    add_custom_target(${target}_no_widgets DEPENDS ${stamp})
    add_dependencies(${target} ${target}_no_widgets)
endfunction()
