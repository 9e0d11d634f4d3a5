# The Debian package and the portable archive, both made by CPack from the install rules
# in cmake/install.cmake:
#   cpack --config build/CPackConfig.cmake -G DEB   # the-brummel_<version>_amd64.deb, prefix /usr
#   cpack --config build/CPackConfig.cmake -G TGZ   # the-brummel-<version>-linux-x86_64.tar.gz
# scripts/package.sh wraps both.

set(CPACK_PACKAGE_NAME "${BRUMMEL_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "Tessary")
set(CPACK_PACKAGE_CONTACT "Tessary <support@tessary.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tessary.com/product/the-brummel/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio effect plug-in that moves a sound nearer or farther")
set(CPACK_PACKAGE_DESCRIPTION "The Brummel changes the perceived depth of a mono or stereo signal: its
Depth knob moves a source forward, with presence, proximity and loudness,
or back, with the air absorption of distance. A small neural network runs
at 96 or 192 kHz inside, with the latency reported to the host.

This package holds the VST3 plug-in, the LV2 plug-ins (stereo and mono),
the Standalone application (the-brummel, for JACK or ALSA) and
brummel-render, which runs the effect over audio files offline.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_SOURCE_GENERATOR "")

# The archive: one folder, its install.sh and uninstall.sh at the top.
set(CPACK_PACKAGE_FILE_NAME "${BRUMMEL_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The Debian package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the binaries link (FreeType among them). The editor also
# needs what JUCE opens at run time: the X11 libraries (dlopen), and fontconfig's
# configuration, which it reads to find the fonts FreeType draws. JACK is opened only
# when the Standalone is asked to use it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1, libxss1, libfontconfig1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Per generator: the package installs to /usr and leaves the archive's scripts out; the
# archive is the tree relative to its folder, with them.
configure_file(cmake/cpack_generator_options.cmake.in
    "${CMAKE_CURRENT_BINARY_DIR}/cpack_generator_options.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack_generator_options.cmake")

include(CPack)
