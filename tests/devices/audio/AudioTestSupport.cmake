# What the real-sound tests share (a private PulseAudio or PipeWire server, a monitor
# recording, child processes, the indexed signal): used by the audio device's
# suites and by the end-to-end suites of every tree.
add_library(tunavox_audio_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexedSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorRecording.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PulseTestServer.cpp)
target_include_directories(tunavox_audio_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tunavox_audio_test_support PUBLIC tunavox_system)
