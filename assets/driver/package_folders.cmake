# Writes the driver package folders DRIVERX86/, DRIVERX64/ and XP64/ (the
# package INF and the driver file of each) from config.ini: the file names,
# the service name, the filter list ([DEVICE] UpperFilter 1: UpperFilters,
# any other value: LowerFilters, as Refit reads it) and the devices
# ([usbdevicelist]) all come from there, so that the package and the file
# the programs read always agree.
#
#   px_write_package_folders(<config.ini> <output folder>)
#
# The build includes this file; tests run it as a script:
#   cmake -DPX_CONFIG_INI=<file> -DPX_OUTPUT_DIR=<folder> -P package_folders.cmake
set(PX_PACKAGE_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})
set(PX_DRIVER_VER "11/20/2026,1.0.2.0")

# The value of `key` in `section` of the config lines (first occurrence,
# without regard to case, surrounding quotes stripped).
function(px_config_value lines section key out)
  set(in_section FALSE)
  string(TOLOWER "${section}" wanted)
  string(TOLOWER "${key}" wanted_key)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[(.*)\\]$")
      string(TOLOWER "${CMAKE_MATCH_1}" name)
      if(name STREQUAL wanted)
        set(in_section TRUE)
      else()
        set(in_section FALSE)
      endif()
    elseif(in_section AND line MATCHES "^([^;=][^=]*)=(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" k)
      string(STRIP "${CMAKE_MATCH_2}" v)
      string(TOLOWER "${k}" k)
      if(k STREQUAL wanted_key)
        if(v MATCHES "^\"(.*)\"$")
          set(v "${CMAKE_MATCH_1}")
        endif()
        set(${out} "${v}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The filter list an UpperFilter value chooses: 1 in any of the integer
# forms config.ini's reader takes (1, +1, 01, 0x1, $1) is the upper list.
function(px_filter_list value out)
  if(value MATCHES "^\\+?(0*|0[xX]0*|\\$0*)1$")
    set(${out} "UpperFilters" PARENT_SCOPE)
  else()
    set(${out} "LowerFilters" PARENT_SCOPE)
  endif()
endfunction()

function(px_write_package_folders config_ini output_dir)
  # Comment lines are left out: a ";" would split a line in two here.
  file(STRINGS ${config_ini} lines REGEX "^[ \t]*[^; \t]")
  px_config_value("${lines}" DEVICE InfFileName PX_INF_FILE)
  px_config_value("${lines}" DEVICE FileName PX_DRIVER_FILE)
  px_config_value("${lines}" DEVICE ServiceName PX_SERVICE_NAME)
  px_config_value("${lines}" DEVICE UpperFilter upper_filter)
  px_filter_list("${upper_filter}" PX_FILTER_LIST)
  set(PX_PACKAGE_MODELS "")
  foreach(n RANGE 1 101)
    px_config_value("${lines}" usbdevicelist id${n} id)
    if(id STREQUAL "")
      break()
    endif()
    string(APPEND PX_PACKAGE_MODELS "%MouseDesc%=FilterInstall,${id}\n")
  endforeach()
  foreach(folder DRIVERX86 DRIVERX64 XP64)
    if(folder STREQUAL "DRIVERX86")
      set(PX_PACKAGE_ARCH "x86")
      set(PX_PACKAGE_DECORATION "NTx86")
    else()
      set(PX_PACKAGE_ARCH "x64")
      set(PX_PACKAGE_DECORATION "NTamd64")
    endif()
    configure_file(${PX_PACKAGE_TEMPLATES}/filter_driver.inf.in ${output_dir}/${folder}/${PX_INF_FILE} @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PX_PACKAGE_TEMPLATES}/filter_driver.sys.in ${output_dir}/${folder}/${PX_DRIVER_FILE} @ONLY)
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT PX_CONFIG_INI OR NOT PX_OUTPUT_DIR)
    message(FATAL_ERROR "usage: cmake -DPX_CONFIG_INI=<file> -DPX_OUTPUT_DIR=<folder> -P package_folders.cmake")
  endif()
  px_write_package_folders(${PX_CONFIG_INI} ${PX_OUTPUT_DIR})
endif()
