# The engine's include root, tried from inside it: each probe includes an engine header,
# which must be found, and then something the engine must not reach, which must not be.
# A probe that builds, or that fails on anything else, fails its test. The probes are
# built by their tests only.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

set(BRUMMEL_ENGINE_PROBES
    plugin_header "\"plugin/processor.h\""
    editor_header "\"editor/editor.h\""
    relative_path "\"../plugin/processor.h\""
    juce_gui_module "<juce_gui_basics/juce_gui_basics.h>"
    juce_plugin_module "<juce_audio_processors/juce_audio_processors.h>")

list(LENGTH BRUMMEL_ENGINE_PROBES probe_fields)
math(EXPR last_probe "${probe_fields} - 1")
foreach(index RANGE 0 ${last_probe} 2)
    math(EXPR header_index "${index} + 1")
    list(GET BRUMMEL_ENGINE_PROBES ${index} name)
    list(GET BRUMMEL_ENGINE_PROBES ${header_index} header)
    set(probe "${BRUMMEL_ENGINE_ROOT}/probes/${name}.cpp")
    file(CONFIGURE OUTPUT "${probe}" CONTENT "#include \"engine/depth_engine.h\"\n#include ${header}\n")
    add_library(brummel_engine_probe_${name} OBJECT EXCLUDE_FROM_ALL "${probe}")
    brummel_compile_as_engine(brummel_engine_probe_${name})

    string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" path "${header}")
    string(REGEX REPLACE "([.+])" "\\\\\\1" path_pattern "${path}")
    add_test(NAME engine_cannot_include_${name}
             COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target brummel_engine_probe_${name})
    set_tests_properties(engine_cannot_include_${name} PROPERTIES
        # GCC's words, then Clang's.
        PASS_REGULAR_EXPRESSION "${path_pattern}: No such file or directory;'${path_pattern}' file not found"
        LABELS layering)
endforeach()
