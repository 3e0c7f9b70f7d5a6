# Run by CPack once it has installed the package's files into its staging
# folder, before it packs them (CPACK_PRE_BUILD_SCRIPTS): every folder there
# gets mode 0755, as a package's folders must have, whatever the umask of
# whoever makes the package. CMake makes an install's folders with mkdir,
# which the umask cuts down (to 0700 under umask 077), and sets no mode on
# them afterwards; the files it installs get their modes set (0644, the
# program 0755).
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(folders "")
foreach(entry ${entries})
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    list(APPEND folders ${entry})
  endif()
endforeach()
if(folders)
  file(CHMOD ${folders} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                              GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
