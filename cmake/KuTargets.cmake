# Engine libraries in link order; the linker rescans the group for the
# calls the layers make into each other.
set(KU_ENGINE_LIBS "$<LINK_GROUP:RESCAN,kulib,sys,framework>" Threads::Threads)

# ku_folder_library(name): a static library from every .cpp below the folder,
# leaving out tests/ and the process entry.
function(ku_folder_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads)
endfunction()

# ku_add_folder_tests(folder): one GoogleTest executable per folder/tests/*.cpp,
# each registered with CTest under its file name.
function(ku_add_folder_tests folder)
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/tests/*.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(exe ${folder}_${stem})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE kutest ${KU_ENGINE_LIBS})
    add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()
