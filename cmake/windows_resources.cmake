# What Windows shows of our binaries: the product's icon, the version and maker in each
# file's properties, the Standalone's manifest, and the VST3 bundle as the format's
# Windows layout has it (Contents/Resources/moduleinfo.json for hosts that scan without
# loading, desktop.ini and PlugIn.ico for the folder's icon). All of it is made from the
# plug-in's identity in juce_add_plugin and the project's version.

get_target_property(BRUMMEL_PRODUCT Brummel JUCE_PRODUCT_NAME)
get_target_property(BRUMMEL_COMPANY Brummel JUCE_COMPANY_NAME)
get_target_property(BRUMMEL_COMPANY_WEBSITE Brummel JUCE_COMPANY_WEBSITE)
get_target_property(BRUMMEL_COMPANY_EMAIL Brummel JUCE_COMPANY_EMAIL)
set(BRUMMEL_COPYRIGHT "Copyright 2026 ${BRUMMEL_COMPANY}, GNU GPL version 3 or later")
set(BRUMMEL_WINDOWS_RESOURCES "${CMAKE_BINARY_DIR}/windows-resources")
set(BRUMMEL_WINDOWS_TEMPLATES "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/resources")

# The icon, with every size the project draws, made when cmake runs (as the installer's is).
set(BRUMMEL_ICON_SIZES 16 24 32 48 64 256)
set(BRUMMEL_ICON_PNGS "")
foreach(size IN LISTS BRUMMEL_ICON_SIZES)
    list(APPEND BRUMMEL_ICON_PNGS "${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/the-brummel.png")
endforeach()
set(BRUMMEL_ICON "${BRUMMEL_WINDOWS_RESOURCES}/the-brummel.ico")
find_program(BRUMMEL_PYTHON NAMES python3 REQUIRED)
file(MAKE_DIRECTORY "${BRUMMEL_WINDOWS_RESOURCES}")
execute_process(COMMAND "${BRUMMEL_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/make_ico.py"
        "${BRUMMEL_ICON}" ${BRUMMEL_ICON_PNGS}
    RESULT_VARIABLE BRUMMEL_ICON_RESULT)
if(NOT BRUMMEL_ICON_RESULT EQUAL 0)
    message(FATAL_ERROR "Could not make ${BRUMMEL_ICON}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${BRUMMEL_ICON_PNGS} "${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows/make_ico.py")

# One resource script per binary: its version information, its icon and, for the
# Standalone, its manifest (1 is the manifest Windows reads when the program starts).
function(brummel_add_windows_resources target file_name file_type description)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "MANIFEST" "")
    set(BRUMMEL_RC_FILE_NAME "${file_name}")
    get_filename_component(BRUMMEL_RC_INTERNAL_NAME "${file_name}" NAME_WE)
    set(BRUMMEL_RC_FILE_TYPE "${file_type}")
    set(BRUMMEL_RC_DESCRIPTION "${description}")
    set(BRUMMEL_RC_EXTRA "1 ICON \"${BRUMMEL_ICON}\"")
    if(arg_MANIFEST)
        set(manifest "${BRUMMEL_WINDOWS_RESOURCES}/${target}.manifest")
        configure_file("${arg_MANIFEST}" "${manifest}" @ONLY)
        string(APPEND BRUMMEL_RC_EXTRA "\n1 RT_MANIFEST \"${manifest}\"")
    endif()
    set(rc "${BRUMMEL_WINDOWS_RESOURCES}/${target}.rc")
    configure_file("${BRUMMEL_WINDOWS_TEMPLATES}/version.rc.in" "${rc}" @ONLY)
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${BRUMMEL_ICON};${manifest}")
    target_sources(${target} PRIVATE "${rc}")
endfunction()

# The framework's own resource script for the Standalone has a version without the
# product version or copyright and no manifest: ours takes its place.
get_target_property(BRUMMEL_STANDALONE_SOURCES Brummel_Standalone SOURCES)
list(FILTER BRUMMEL_STANDALONE_SOURCES EXCLUDE REGEX "/JuceLibraryCode/resources\\.rc$")
set_target_properties(Brummel_Standalone PROPERTIES SOURCES "${BRUMMEL_STANDALONE_SOURCES}")
brummel_add_windows_resources(Brummel_Standalone "${BRUMMEL_PRODUCT}.exe" VFT_APP "${BRUMMEL_PRODUCT}"
    MANIFEST "${BRUMMEL_WINDOWS_TEMPLATES}/standalone.manifest.in")
brummel_add_windows_resources(Brummel_VST3 "${BRUMMEL_PRODUCT}.vst3" VFT_DLL "${BRUMMEL_PRODUCT} VST3 plug-in")
brummel_add_windows_resources(brummel-render brummel-render.exe VFT_APP "${BRUMMEL_PRODUCT} offline renderer")

# The DLL exports only the format's entry points: the framework's, which export
# themselves and one renamed (see CMakeLists.txt), lose their dllexport, and the .def
# file names what the DLL exports.
set_property(SOURCE "${BRUMMEL_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp"
    APPEND PROPERTY COMPILE_DEFINITIONS "dllexport=used")
target_sources(Brummel_VST3 PRIVATE "${BRUMMEL_WINDOWS_TEMPLATES}/vst3_exports.def")

# The factory's class IDs as the framework makes them from the two four-character codes,
# written as the format's tools write them: the identifier's 16 bytes in memory order,
# where Windows keeps the first word and the two halves of the second little-endian.
function(brummel_vst3_cid out first second)
    get_target_property(manufacturer Brummel JUCE_PLUGIN_MANUFACTURER_CODE)
    get_target_property(plugin Brummel JUCE_PLUGIN_CODE)
    string(HEX "${manufacturer}" manufacturer)
    string(HEX "${plugin}" plugin)
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" first "${first}")
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\2\\1\\4\\3" second "${second}")
    string(TOUPPER "${first}${second}${manufacturer}${plugin}" cid)
    set(${out} "${cid}" PARENT_SCOPE)
endfunction()
brummel_vst3_cid(BRUMMEL_VST3_COMPONENT_CID ABCDEF01 9182FAEB)
brummel_vst3_cid(BRUMMEL_VST3_CONTROLLER_CID ABCDEF01 1234ABCD)
file(STRINGS "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/vsttypes.h"
    BRUMMEL_VST3_SDK_VERSION REGEX "^#define kVstVersionString")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" BRUMMEL_VST3_SDK_VERSION "${BRUMMEL_VST3_SDK_VERSION}")
get_target_property(BRUMMEL_VST3_SUB_CATEGORIES Brummel JUCE_VST3_CATEGORIES)
list(JOIN BRUMMEL_VST3_SUB_CATEGORIES "\", \"" BRUMMEL_VST3_SUB_CATEGORIES)
set(BRUMMEL_VST3_SUB_CATEGORIES "\"${BRUMMEL_VST3_SUB_CATEGORIES}\"")
configure_file("${BRUMMEL_WINDOWS_TEMPLATES}/moduleinfo.json.in" "${BRUMMEL_WINDOWS_RESOURCES}/moduleinfo.json" @ONLY)

set(BRUMMEL_VST3_BUNDLE "$<TARGET_FILE_DIR:Brummel_VST3>/../..")
add_custom_command(TARGET Brummel_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${BRUMMEL_VST3_BUNDLE}/Contents/Resources"
    COMMAND "${CMAKE_COMMAND}" -E copy "${BRUMMEL_WINDOWS_RESOURCES}/moduleinfo.json" "${BRUMMEL_VST3_BUNDLE}/Contents/Resources/"
    COMMAND "${CMAKE_COMMAND}" -E copy "${BRUMMEL_WINDOWS_TEMPLATES}/desktop.ini" "${BRUMMEL_VST3_BUNDLE}/"
    COMMAND "${CMAKE_COMMAND}" -E copy "${BRUMMEL_ICON}" "${BRUMMEL_VST3_BUNDLE}/PlugIn.ico"
    VERBATIM)
