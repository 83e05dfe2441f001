# The parts of the install that depend on the prefix chosen when it runs
# (cmake --install, cpack): included by the install script that
# cmake/Install.cmake makes, with HB_APP_ID, HB_PACKAGING_DIR, HB_WORK_DIR,
# HB_LV2_BUNDLE, HB_LV2_INSTALL_DIR and HB_STRIP set.
# file(INSTALL) puts DESTDIR before the absolute folders named here.

set(hb_prefix "${CMAKE_INSTALL_PREFIX}")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(hb_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${HB_WORK_DIR}")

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
     PATTERN README.md EXCLUDE)
if(CMAKE_INSTALL_DO_STRIP AND NOT HB_STRIP STREQUAL "")
  get_filename_component(hb_bundle_name "${HB_LV2_BUNDLE}" NAME)
  file(GLOB hb_modules "$ENV{DESTDIR}${hb_lv2_dest}/${hb_bundle_name}/*.so")
  foreach(hb_module ${hb_modules})
    execute_process(COMMAND "${HB_STRIP}" --strip-unneeded --remove-section=.comment
                            --remove-section=.note "${hb_module}")
  endforeach()
endif()
