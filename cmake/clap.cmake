# The CLAP plug-in, "The Brummel.clap": our own entry point over the processor, built
# from the CLAP headers of Debian's source package (scripts/fetch-clap-headers.sh), which
# are fetched into the build tree once and never kept in the repository.

set(BRUMMEL_CLAP_SDK_DIR "${CMAKE_BINARY_DIR}/clap-sdk")
if(NOT BRUMMEL_CLAP_INCLUDE_DIR)
    execute_process(COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/scripts/fetch-clap-headers.sh" "${BRUMMEL_CLAP_SDK_DIR}"
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
        message(FATAL_ERROR "The CLAP headers could not be fetched (scripts/fetch-clap-headers.sh)")
    endif()
endif()
find_path(BRUMMEL_CLAP_INCLUDE_DIR clap/clap.h PATHS "${BRUMMEL_CLAP_SDK_DIR}/include" NO_DEFAULT_PATH
    DOC "Folder holding clap/clap.h")
if(NOT BRUMMEL_CLAP_INCLUDE_DIR)
    message(FATAL_ERROR "No CLAP headers in ${BRUMMEL_CLAP_SDK_DIR}/include")
endif()

add_library(brummel_clap_headers INTERFACE)
target_include_directories(brummel_clap_headers SYSTEM INTERFACE "${BRUMMEL_CLAP_INCLUDE_DIR}")

add_library(Brummel_CLAP MODULE
    plugin/formats/clap/clap_entry.cpp
    plugin/formats/clap/clap_descriptors.cpp
    plugin/formats/clap/clap_instance.cpp
    plugin/formats/clap/clap_parameters.cpp
    plugin/formats/clap/clap_state.cpp
    plugin/formats/clap/clap_audio_ports.cpp)
target_link_libraries(Brummel_CLAP PRIVATE brummel::core brummel_clap_headers juce::juce_recommended_config_flags)
brummel_use_warnings(Brummel_CLAP)
# Only clap_entry leaves the file; a host's other plug-ins keep their own framework.
set_target_properties(Brummel_CLAP PROPERTIES
    OUTPUT_NAME "The Brummel"
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Brummel_artefacts/$<CONFIG>/CLAP"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_link_options(Brummel_CLAP PRIVATE -Wl,--no-undefined -Wl,--exclude-libs,ALL)
