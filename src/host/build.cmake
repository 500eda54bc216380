# The Qt desktop host: the display window, its input, menu and dialogs, the pictures, and the
# program `tandemo` itself (the window, or the headless runner with --headless).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
find_package(ALSA QUIET)

set(HOST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/host)
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${HOST_DIR}/*.cpp ${HOST_DIR}/*.h)
list(REMOVE_ITEM HOST_SOURCES ${HOST_DIR}/main.cpp)

add_library(tandemo_host STATIC ${HOST_SOURCES})
set_target_properties(tandemo_host PROPERTIES AUTOMOC ON)
target_link_libraries(tandemo_host PUBLIC tandemo_core Qt6::Widgets)
target_include_directories(tandemo_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
if(ALSA_FOUND)
  target_link_libraries(tandemo_host PRIVATE ALSA::ALSA)
  target_compile_definitions(tandemo_host PRIVATE TANDEMO_HAVE_ALSA=1)
endif()
qt_add_resources(tandemo_host host_pictures
  PREFIX /pictures
  BASE ${HOST_DIR}/pictures
  FILES
    ${HOST_DIR}/pictures/case.png
    ${HOST_DIR}/pictures/writing_area_1.png
    ${HOST_DIR}/pictures/writing_area_2.png
    ${HOST_DIR}/pictures/icon_32.png
    ${HOST_DIR}/pictures/icon_16.png)

add_executable(tandemo ${HOST_DIR}/main.cpp)
target_link_libraries(tandemo PRIVATE tandemo_host)

# The pictures are drawn by a program of their own; `cmake --build build --target pictures`
# draws them again into the source folder after a change to the drawing.
add_executable(tandemo-draw-pictures EXCLUDE_FROM_ALL ${HOST_DIR}/pictures/draw_pictures.cpp)
target_link_libraries(tandemo-draw-pictures PRIVATE Qt6::Gui)
add_custom_target(pictures
  COMMAND tandemo-draw-pictures ${HOST_DIR}/pictures ${CMAKE_CURRENT_SOURCE_DIR}/packaging/icons
  COMMENT "Drawing the case, writing-area and icon pictures")
