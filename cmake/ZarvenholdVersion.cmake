# The version a build carries, so that builds of different commits can be
# told apart (and their packages upgraded from one to the next):
#
# - in a git clone, at a release's own commit (tagged v<version>): that
#   version;
# - in a git clone, after a release: <release>+git<count>.<commit>, where
#   <release> is the version of the newest release tag (v<version>) HEAD
#   descends from, <count> the number of commits since it, and <commit> the
#   first 7 hex digits of HEAD's hash; with no such tag, project()'s version
#   and the count of every commit. It sorts after the release and before the
#   next one in dpkg, rpm and pacman alike, and no two commits share one;
# - in a source archive, which has no git: the version in its file VERSION,
#   which tools/release writes there; without that file, project()'s.
#
# Included by CMakeLists.txt, which calls zarvenhold_version(). Run as a
# script, it prints the version of the sources it is in, project()'s version
# taken from their CMakeLists.txt unless PROJECT_VERSION is given:
#
#   cmake [-DPROJECT_VERSION=1.0.0] -P cmake/ZarvenholdVersion.cmake

# Sets `var` to what git prints for the arguments that follow, in
# `source_dir`; git_failed to its status.
macro(zarvenhold_git var)
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${source_dir}
                  OUTPUT_VARIABLE ${var} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE git_failed)
endmacro()

# Sets `out` to the version of the sources in `source_dir`, whose project()
# gives `project_version`; `git_files` to the git files whose change changes
# it (for configure to depend on), empty outside a git clone.
function(zarvenhold_version source_dir project_version out git_files)
  set(version ${project_version})
  set(files "")
  find_package(Git QUIET)
  set(top "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${source_dir} OUTPUT_VARIABLE top
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(top "")
    endif()
  endif()
  if(top)
    # The sources' own clone only: an archive unpacked inside another
    # repository (a packager's, say) takes nothing from it.
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${source_dir} source_real)
  endif()
  if(top AND top STREQUAL source_real)
    zarvenhold_git(head rev-parse --verify HEAD)
    zarvenhold_git(tag describe --tags --abbrev=0 --match "v[0-9]*" HEAD)
    if(git_failed)
      set(tag "")
      zarvenhold_git(count rev-list --count HEAD)
    else()
      zarvenhold_git(count rev-list --count ${tag}..HEAD)
      string(REGEX REPLACE "^v" "" version ${tag})
    endif()
    if(head MATCHES "^[0-9a-f]+$" AND count MATCHES "^[0-9]+$")
      if(NOT count EQUAL 0)
        string(SUBSTRING ${head} 0 7 commit)
        set(version "${version}+git${count}.${commit}")
      endif()
      # HEAD, the branch it is on, and the tags, wherever git keeps them.
      zarvenhold_git(git_dir rev-parse --absolute-git-dir)
      zarvenhold_git(common_dir rev-parse --git-common-dir)
      zarvenhold_git(branch symbolic-ref -q HEAD)
      get_filename_component(common_dir ${common_dir} ABSOLUTE BASE_DIR ${source_dir})
      set(branch_file "")
      if(branch)
        set(branch_file ${common_dir}/${branch})
      endif()
      foreach(file ${git_dir}/HEAD ${branch_file} ${common_dir}/packed-refs
                   ${common_dir}/refs/tags)
        if(EXISTS ${file})
          list(APPEND files ${file})
        endif()
      endforeach()
    else()
      message(WARNING "git gives no commit for ${source_dir}: version ${version}")
    endif()
  elseif(EXISTS ${source_dir}/VERSION)
    file(STRINGS ${source_dir}/VERSION version LIMIT_COUNT 1)
  endif()
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)*(\\+git[0-9]+\\.[0-9a-f]+)?$")
    message(FATAL_ERROR "\"${version}\" is no version of zarvenhold (from ${source_dir})")
  endif()
  set(${out} ${version} PARENT_SCOPE)
  set(${git_files} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  if(NOT PROJECT_VERSION)
    file(STRINGS ${source_dir}/CMakeLists.txt line REGEX "^project\\(zarvenhold VERSION ")
    string(REGEX REPLACE "^project\\(zarvenhold VERSION ([^ )]+).*" "\\1" PROJECT_VERSION
                         "${line}")
  endif()
  zarvenhold_version(${source_dir} "${PROJECT_VERSION}" version files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${version})
endif()
