# The parts of the install that depend on the prefix chosen when it runs
# (cmake --install, cpack): included by the install script that
# cmake/Install.cmake makes, with HB_APP_ID, HB_PACKAGING_DIR, HB_WORK_DIR,
# HB_RESOURCES, HB_LV2_BUNDLE, HB_LV2_INSTALL_DIR, HB_STRIP and HB_PROGRAMS
# (the programs installed into <prefix>/bin) set.
# file(INSTALL) puts DESTDIR before the absolute folders named here, and
# lists what it installs in the install manifest.

set(hb_prefix "${CMAKE_INSTALL_PREFIX}")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(hb_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${HB_WORK_DIR}")

# ---- The plug-in's bundle must be whole before anything is installed

# Every file its manifest names (the DSP module, the editor module, the
# descriptions), and the images the editor module loads. A build that made
# only some of them (a target built alone) is refused, not installed.
get_filename_component(hb_bundle_name "${HB_LV2_BUNDLE}" NAME)
set(hb_missing "")
if(NOT EXISTS "${HB_LV2_BUNDLE}/manifest.ttl")
  list(APPEND hb_missing manifest.ttl)
else()
  file(READ "${HB_LV2_BUNDLE}/manifest.ttl" hb_manifest)
  # The relative IRIs between angle brackets are the bundle's own files.
  string(REGEX MATCHALL "<[^<>:]+>" hb_named "${hb_manifest}")
  list(REMOVE_DUPLICATES hb_named)
  foreach(hb_file ${hb_named})
    string(REGEX REPLACE "^<(.*)>$" "\\1" hb_file "${hb_file}")
    if(NOT EXISTS "${HB_LV2_BUNDLE}/${hb_file}")
      list(APPEND hb_missing "${hb_file}")
    endif()
  endforeach()
endif()
if(NOT IS_DIRECTORY "${HB_LV2_BUNDLE}/resources/img")
  list(APPEND hb_missing "resources/img/ (the editor's images)")
endif()
if(hb_missing)
  list(JOIN hb_missing ", " hb_missing)
  message(FATAL_ERROR
    "The plug-in's bundle is not whole, nothing was installed: ${HB_LV2_BUNDLE} lacks "
    "${hb_missing}. Build the whole product first (scripts/run.sh or scripts/test.sh, or "
    "cmake --build on this build folder).")
endif()

# ---- The desktop's menu entry

# The menu entry starts the program by its full path, so that it works for
# a prefix that is not on PATH (~/.local before the next login, /opt/...).
set(HB_PROGRAM "${hb_prefix}/bin/harshbloom")
configure_file("${HB_PACKAGING_DIR}/${HB_APP_ID}.desktop.in" "${HB_WORK_DIR}/${HB_APP_ID}.desktop" @ONLY)
file(INSTALL "${HB_WORK_DIR}/${HB_APP_ID}.desktop" DESTINATION "${hb_prefix}/share/applications"
     FILE_PERMISSIONS ${hb_file_mode})

# Debian keeps the changelog compressed, with no name or time in the gzip
# header (the same bytes at every build).
execute_process(COMMAND gzip -9nc "${HB_PACKAGING_DIR}/changelog"
                OUTPUT_FILE "${HB_WORK_DIR}/changelog.gz" RESULT_VARIABLE hb_gzip)
if(NOT hb_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress packaging/changelog (${hb_gzip})")
endif()
file(INSTALL "${HB_WORK_DIR}/changelog.gz" DESTINATION "${hb_prefix}/share/doc/harshbloom"
     FILE_PERMISSIONS ${hb_file_mode})

# ---- The plug-in, and the images the program and the plug-in share

# The plug-in goes where hosts look: for an install into the user's own
# home (--prefix ~/.local, say), ~/.lv2, which needs no root; for the system
# and the package, <prefix>/lib/lv2. HB_LV2_INSTALL_DIR wins over both.
set(hb_home "$ENV{HOME}")
set(hb_user_install OFF)
if(NOT hb_home STREQUAL "" AND NOT hb_home STREQUAL "/")
  get_filename_component(hb_home_real "${hb_home}" REALPATH)
  get_filename_component(hb_prefix_real "${hb_prefix}" REALPATH)
  string(FIND "${hb_prefix_real}/" "${hb_home_real}/" hb_at)
  if(hb_at EQUAL 0)
    set(hb_user_install ON)
  endif()
endif()
if(NOT HB_LV2_INSTALL_DIR STREQUAL "")
  set(hb_lv2_dest "${HB_LV2_INSTALL_DIR}")
elseif(hb_user_install)
  set(hb_lv2_dest "${hb_home}/.lv2")
else()
  set(hb_lv2_dest "${hb_prefix}/lib/lv2")
endif()
file(INSTALL "${HB_LV2_BUNDLE}" DESTINATION "${hb_lv2_dest}" FILE_PERMISSIONS ${hb_file_mode}
     PATTERN README.md EXCLUDE PATTERN resources EXCLUDE)

# The editor's images are installed once. Beside the program's other files
# (<prefix>/share/harshbloom/resources) when the bundle is in the prefix's
# lib/lv2, which then links to them; elsewhere (~/.lv2, HB_LV2_INSTALL_DIR)
# inside the bundle, which so stands alone, and the program links to them.
set(hb_share_images "${hb_prefix}/share/harshbloom/resources")
set(hb_bundle_images "${hb_lv2_dest}/${hb_bundle_name}/resources")
file(REMOVE_RECURSE "${HB_WORK_DIR}/link")
file(MAKE_DIRECTORY "${HB_WORK_DIR}/link")
if(hb_lv2_dest STREQUAL "${hb_prefix}/lib/lv2")
  set(hb_images_at "${hb_share_images}")
  file(CREATE_LINK "../../../share/harshbloom/resources" "${HB_WORK_DIR}/link/resources" SYMBOLIC)
  set(hb_link_at "${hb_lv2_dest}/${hb_bundle_name}")
else()
  set(hb_images_at "${hb_bundle_images}")
  file(CREATE_LINK "${hb_bundle_images}" "${HB_WORK_DIR}/link/resources" SYMBOLIC)
  set(hb_link_at "${hb_prefix}/share/harshbloom")
endif()
get_filename_component(hb_images_parent "${hb_images_at}" DIRECTORY)
# A folder left where the link goes (an install before this one) gives way.
if(IS_DIRECTORY "$ENV{DESTDIR}${hb_link_at}/resources" AND
   NOT IS_SYMLINK "$ENV{DESTDIR}${hb_link_at}/resources")
  file(REMOVE_RECURSE "$ENV{DESTDIR}${hb_link_at}/resources")
endif()
if(IS_SYMLINK "$ENV{DESTDIR}${hb_images_at}")
  file(REMOVE "$ENV{DESTDIR}${hb_images_at}")
endif()
file(INSTALL "${HB_RESOURCES}/" DESTINATION "${hb_images_at}" FILE_PERMISSIONS ${hb_file_mode}
     PATTERN README.md EXCLUDE)
file(INSTALL "${HB_WORK_DIR}/link/resources" DESTINATION "${hb_link_at}")

# ---- Stripped binaries

# The programs and the modules go without their symbols and debugging
# sections, whichever way they are installed.
if(NOT HB_STRIP STREQUAL "")
  file(GLOB hb_binaries "$ENV{DESTDIR}${hb_lv2_dest}/${hb_bundle_name}/*.so")
  foreach(hb_program ${HB_PROGRAMS})
    list(APPEND hb_binaries "$ENV{DESTDIR}${hb_prefix}/bin/${hb_program}")
  endforeach()
  foreach(hb_binary ${hb_binaries})
    execute_process(COMMAND "${HB_STRIP}" --strip-unneeded --remove-section=.comment
                            --remove-section=.note "${hb_binary}" RESULT_VARIABLE hb_stripped)
    if(NOT hb_stripped EQUAL 0)
      message(FATAL_ERROR "${HB_STRIP} could not strip ${hb_binary}")
    endif()
  endforeach()
endif()
