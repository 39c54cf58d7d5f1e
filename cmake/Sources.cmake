# lmx_glob(out folder pattern): the files in the folder that match the
# pattern. The folder's path is taken as it is: "[", "]", "*" and "?" in it
# (a clone in "copy [1]") are escaped, as the glob would read them as a
# pattern of its own.
function(lmx_glob out folder pattern)
  string(REGEX REPLACE "([][*?])" "[\\1]" literal "${folder}")
  file(GLOB found CONFIGURE_DEPENDS "${literal}/${pattern}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
