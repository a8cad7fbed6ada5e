# The web build: the show's code with the web host (platform/web, music/web) and libxmp
# built for the web (XMP_DIR: its include/ and lib/libxmp.a), into WEB_OUT.
set(XMP_DIR "" CACHE PATH "libxmp built with emcc")
set(WEB_OUT "${CMAKE_BINARY_DIR}/site" CACHE PATH "where the page goes")

file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/sequencer/*.cpp ${CMAKE_SOURCE_DIR}/src/video/*.cpp
     ${CMAKE_SOURCE_DIR}/src/assets/*.cpp ${CMAKE_SOURCE_DIR}/src/render3d/*.cpp
     ${CMAKE_SOURCE_DIR}/src/scenes/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp
     ${CMAKE_SOURCE_DIR}/src/music/web/*.cpp)
# The machine's rooms that are the same on every host, and the sound system but its SDL
# device and set-up screen, which the page has in music/web.
foreach(room adapter memory datafiles watch)
  list(APPEND WEB_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/machine/${room}.cpp)
endforeach()
file(GLOB MUSIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/music/*.cpp)
list(FILTER MUSIC_SOURCES EXCLUDE REGEX "/(sdl_device|setup)\\.cpp$")
list(APPEND WEB_SOURCES ${MUSIC_SOURCES})

add_executable(benice ${WEB_SOURCES})
target_include_directories(benice PRIVATE ${CMAKE_SOURCE_DIR}/src ${XMP_DIR}/include)
# XMP_SYM_VISIBILITY: xmp.h would otherwise include emscripten.h inside its extern "C".
target_compile_definitions(benice PRIVATE BENICE_VERSION="${PROJECT_VERSION}" XMP_SYM_VISIBILITY)
target_compile_options(benice PRIVATE -O3)
set_target_properties(benice PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${WEB_OUT})
# Asyncify lets the show's frame loops give the browser its turn at every frame boundary;
# no indirect call leads there, which keeps the instrumented code small and fast.
target_link_options(benice PRIVATE -O3
  -sMODULARIZE=1 -sEXPORT_NAME=createBenice -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_IMPORTS=[js_yield] -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=[_main,_WebPressKey,_WebAudioFill,_WebAudioPlayed,_WebAudioFilledFrom]
  -sEXPORTED_RUNTIME_METHODS=[callMain,FS,UTF8ToString]
  ${XMP_DIR}/lib/libxmp.a)

# The page, its script and the data files with their list.
file(GLOB DATA_FILES ${CMAKE_SOURCE_DIR}/data/*)
set(DATA_LIST "")
foreach(f ${DATA_FILES})
  get_filename_component(name ${f} NAME)
  string(APPEND DATA_LIST "${name}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/data-list.txt "${DATA_LIST}")
# Copied at every build, so that an edit of the page alone shows up too; then the icons
# are drawn and the single-file page for opening from disk is put together.
find_program(NODE_PROGRAM NAMES node nodejs REQUIRED)
set(PAGE_FILES index.html page.js page.css worklet.js sw.js manifest.webmanifest)
list(TRANSFORM PAGE_FILES PREPEND ${CMAKE_SOURCE_DIR}/web/)
add_custom_target(page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_OUT}/data
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DATA_FILES} ${WEB_OUT}/data/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/data-list.txt ${WEB_OUT}/data/list.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PAGE_FILES} ${WEB_OUT}/
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/web/icon.mjs ${WEB_OUT}
  COMMAND ${NODE_PROGRAM} ${CMAKE_SOURCE_DIR}/web/single.mjs ${WEB_OUT})
add_dependencies(page benice)
