# Writes the AppStream metainfo from its template; included by app/ and run
# by the tests with cmake -P. MetainfoTemplate and MetainfoFile are the two
# files, ScreenshotUrl the web folder the pictures of docs/ are published in.
# AppStream takes screenshots only as web addresses, so without that folder
# they are left out rather than pointing at nothing.
file(READ "${MetainfoTemplate}" text)
if(ScreenshotUrl)
  string(REGEX REPLACE "/+$" "" ScreenshotUrl "${ScreenshotUrl}")
else()
  string(REGEX REPLACE " *<screenshots>.*</screenshots>\n" "" text "${text}")
endif()
file(CONFIGURE OUTPUT "${MetainfoFile}" CONTENT "${text}" @ONLY)
