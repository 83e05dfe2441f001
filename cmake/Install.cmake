# What `cmake --install` puts where (any --prefix; DESTDIR stages it), and
# the Debian package `cpack -G DEB` makes of it:
#
#   <prefix>/bin/harshbloom                  stripped, as the modules are
#   <prefix>/share/harshbloom/resources/     the editor's images, found from
#                                            the program's own place
#   <prefix>/share/man/man1/harshbloom.1.gz
#   <prefix>/share/applications/com.rawnfield.harshbloom.desktop
#   <prefix>/share/icons/hicolor/<size>/apps/com.rawnfield.harshbloom.{svg,png}
#   <prefix>/share/metainfo/com.rawnfield.harshbloom.metainfo.xml
#   <prefix>/share/doc/harshbloom/copyright, changelog.gz
#   <prefix>/lib/lv2/harshbloom.lv2/         the plug-in; ~/.lv2/harshbloom.lv2
#                                            for a prefix inside the user's home
#
# The images are installed once: the bundle's resources/ links to the
# program's, or, for a bundle outside the prefix (~/.lv2), holds them and
# the program's links to it. The program, its files, the icons and the
# metadata sit where the prefix says; what depends on the prefix chosen at
# install time (the entry's command, the plug-in's folder, the images) is
# done by cmake/InstallAtPrefix.cmake then, which first refuses a bundle
# that lacks a file its manifest names. The files of the packaging, and the
# version of every one of them (the project's), are checked by
# tests/install.

set(HB_APP_ID com.rawnfield.harshbloom)
set(HB_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# cpack builds nothing before it installs, as cmake --install does not:
# the build folder is left as it is (tests may be reading it meanwhile).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Whatever the installing user's umask: folders 755, files 644, programs 755.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS harshbloom RUNTIME DESTINATION bin)
# The programs in bin/: this one, and those installed beside it (the
# command-line renderer, which render/ installs with its manual page).
set(HB_INSTALLED_PROGRAMS harshbloom)
if(TARGET harshbloom-render)
  list(APPEND HB_INSTALLED_PROGRAMS harshbloom-render)
endif()
install(DIRECTORY ${HB_PACKAGING_DIR}/icons/ DESTINATION share/icons)
install(FILES ${HB_PACKAGING_DIR}/${HB_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${HB_PACKAGING_DIR}/copyright DESTINATION share/doc/harshbloom)

set(HB_LV2_INSTALL_DIR "" CACHE PATH
    "Where cmake --install puts harshbloom.lv2 (empty: by the prefix)")
get_target_property(HB_LV2_BUILT_BUNDLE harshbloom_lv2 LIBRARY_OUTPUT_DIRECTORY)
install(CODE "
  set(HB_APP_ID \"${HB_APP_ID}\")
  set(HB_PACKAGING_DIR \"${HB_PACKAGING_DIR}\")
  set(HB_WORK_DIR \"${CMAKE_BINARY_DIR}/packaging\")
  set(HB_RESOURCES \"${PROJECT_SOURCE_DIR}/resources\")
  set(HB_LV2_BUNDLE \"${HB_LV2_BUILT_BUNDLE}\")
  set(HB_LV2_INSTALL_DIR \"${HB_LV2_INSTALL_DIR}\")
  set(HB_STRIP \"${CMAKE_STRIP}\")
  set(HB_PROGRAMS \"${HB_INSTALLED_PROGRAMS}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallAtPrefix.cmake\")
")

# ---- The manual page, from the description the program's --help prints,
# dated by the changelog's newest entry

set(HB_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(STRINGS ${HB_PACKAGING_DIR}/changelog HB_CHANGELOG_SIGNED REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH ">  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+)" hb_date "${HB_CHANGELOG_SIGNED}")
set(hb_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND hb_months "${CMAKE_MATCH_2}" hb_month)
if(NOT hb_date OR hb_month LESS 0)
  message(FATAL_ERROR "packaging/changelog's newest entry has no date that can be read")
endif()
math(EXPR hb_month "${hb_month} + 1")
if(hb_month LESS 10)
  set(hb_month 0${hb_month})
endif()
set(hb_day ${CMAKE_MATCH_1})
if(hb_day LESS 10)
  set(hb_day 0${hb_day})
endif()
set(HB_RELEASE_DATE ${CMAKE_MATCH_3}-${hb_month}-${hb_day})
add_custom_command(OUTPUT ${HB_MAN_DIR}/harshbloom.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HB_MAN_DIR}
  COMMAND harshbloom_manpage ${HB_MAN_DIR}/harshbloom.1 ${HB_RELEASE_DATE}
  COMMAND gzip -9nkf ${HB_MAN_DIR}/harshbloom.1
  DEPENDS harshbloom_manpage
  COMMENT "Writing the manual page")
add_custom_target(harshbloom_man ALL DEPENDS ${HB_MAN_DIR}/harshbloom.1.gz)
install(FILES ${HB_MAN_DIR}/harshbloom.1.gz DESTINATION share/man/man1)

# What a user installs: the program, the whole bundle (both modules, their
# descriptions and the images) and the manual page. scripts/run.sh builds it.
add_custom_target(product)
add_dependencies(product harshbloom harshbloom_lv2 harshbloom_ui harshbloom_man)
if(TARGET harshbloom-render)
  add_dependencies(product harshbloom-render harshbloom_render_man)
endif()

# ---- The Debian package

# The maintainer is the one who signed the changelog's newest entry, whose
# version must be the project's.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HB_PACKAGING_DIR}/changelog)
file(STRINGS ${HB_PACKAGING_DIR}/changelog HB_CHANGELOG_HEAD LIMIT_COUNT 1)
file(STRINGS ${HB_PACKAGING_DIR}/changelog HB_CHANGELOG_SIGNER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.*>)  .*$" "\\1" HB_PACKAGE_MAINTAINER "${HB_CHANGELOG_SIGNER}")
if(NOT HB_CHANGELOG_HEAD MATCHES "^harshbloom \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog's newest entry is not version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME harshbloom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install runs with the package's own prefix (/usr) under a staging
# folder, so that what it writes for the prefix is right in the package.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo distortion effect for live audio, program and LV2 plug-in")
set(CPACK_PACKAGE_DESCRIPTION
"Harshbloom distorts a stereo signal live: two channels come in from an audio
device (JACK, PulseAudio or ALSA), run through a fixed chain (input stage,
dual filter, bit crusher, rate reducer, gate, curve distortion, dynamic
shaper, four-band EQ, sub-band processor, output stage with 8x oversampling,
limiter and safety clamp) and go out again, while its window shows the
controls.

The same effect, with the same editor, is an LV2 plug-in for hosts such as
Ardour, Qtractor and jalv, and harshbloom-render runs audio files through it
from the command line, on every core or over several machines.")
# The architecture the binaries are built for, in Debian's words (cpack
# would name the build machine's, amd64 for the arm64 cross build too).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the program asks fontconfig for by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
# The desktop's file panels and message boxes where it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity")
# What the Audio Midi Setup... button starts.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qjackctl | pavucontrol")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
