# Writes the manifest of the storage "PartDescriptions" (disc/Parts/partdesc.ovs)
# from the part folders of PARTS_DIR (content/disc/Parts): each part storage's
# manifest NAME.manifest with its folder NAME/ gives
#   NAME/description.json         the description "<STORAGE>Desc", STORAGE the
#                                 manifest's storage name ("Crate": "CrateDesc")
#   NAME/<DESC>.description.json  the description <DESC> (a storage that serves
#                                 several part types: the background walls)
#   NAME/helpdata.json            the object "<STORAGE>HelpData", the part's
#                                 demonstration data (the remote's gestures),
#                                 on a line before the folder's descriptions
# and the manifest lists them in the order of the folders' names. The manifest
# is PARTDESC_OUT, rewritten only when its text changes; PARTDESC_SOURCES is set
# to the description and data files. A part manifest without one "storage NAME" line, or
# a description name that is no identifier, stops with a message naming it.
#
# Included by content/CMakeLists.txt, or run on its own:
#   cmake -DPARTS_DIR=FOLDER -DPARTDESC_OUT=FILE -P content/partdesc.cmake
if(NOT PARTS_DIR OR NOT PARTDESC_OUT)
  message(FATAL_ERROR "partdesc.cmake needs PARTS_DIR and PARTDESC_OUT")
endif()
file(GLOB partdesc_manifests ${PARTS_DIR}/*.manifest)
list(SORT partdesc_manifests)
set(partdesc_text "# Made by the build from the part folders (content/README.md); do not edit.\nstorage PartDescriptions\n")
set(PARTDESC_SOURCES)
foreach(partdesc_manifest IN LISTS partdesc_manifests)
  get_filename_component(partdesc_folder_name ${partdesc_manifest} NAME_WLE)
  set(partdesc_folder ${PARTS_DIR}/${partdesc_folder_name})
  if(NOT IS_DIRECTORY ${partdesc_folder})
    continue()
  endif()
  set(partdesc_files)
  if(EXISTS ${partdesc_folder}/description.json)
    file(STRINGS ${partdesc_manifest} partdesc_storage_lines REGEX "^[ \t]*storage[ \t]")
    list(LENGTH partdesc_storage_lines partdesc_count)
    if(NOT partdesc_count EQUAL 1)
      message(FATAL_ERROR "${partdesc_manifest}: a part's manifest names its storage on one \"storage NAME\" line")
    endif()
    if(NOT partdesc_storage_lines MATCHES "^[ \t]*storage[ \t]+([A-Za-z0-9_]+)[ \t]*(#.*)?$")
      message(FATAL_ERROR "${partdesc_manifest}: the storage name is not made of letters, digits and \"_\"")
    endif()
    list(APPEND partdesc_files "${CMAKE_MATCH_1}Desc|${partdesc_folder}/description.json")
    # The part's demonstration data, an object the description names as its
    # "TestBoxData", comes on a line before it.
    if(EXISTS ${partdesc_folder}/helpdata.json)
      string(APPEND partdesc_text "object ${CMAKE_MATCH_1}HelpData \"${partdesc_folder}/helpdata.json\"\n")
      list(APPEND PARTDESC_SOURCES ${partdesc_folder}/helpdata.json)
    endif()
  endif()
  file(GLOB partdesc_more ${partdesc_folder}/*.description.json)
  list(SORT partdesc_more)
  foreach(partdesc_file IN LISTS partdesc_more)
    get_filename_component(partdesc_name ${partdesc_file} NAME)
    string(REGEX REPLACE "\\.description\\.json$" "" partdesc_name ${partdesc_name})
    if(NOT partdesc_name MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "${partdesc_file}: a description's name is made of letters, digits and \"_\"")
    endif()
    list(APPEND partdesc_files "${partdesc_name}|${partdesc_file}")
  endforeach()
  foreach(partdesc_entry IN LISTS partdesc_files)
    string(REPLACE "|" ";" partdesc_entry ${partdesc_entry})
    list(GET partdesc_entry 0 partdesc_name)
    list(GET partdesc_entry 1 partdesc_file)
    string(APPEND partdesc_text "description ${partdesc_name} \"${partdesc_file}\"\n")
    list(APPEND PARTDESC_SOURCES ${partdesc_file})
  endforeach()
endforeach()
set(partdesc_old "")
if(EXISTS ${PARTDESC_OUT})
  file(READ ${PARTDESC_OUT} partdesc_old)
endif()
if(NOT partdesc_old STREQUAL partdesc_text)
  file(WRITE ${PARTDESC_OUT} "${partdesc_text}")
endif()
