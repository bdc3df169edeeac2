# Screen files that still include a lower layer's header, each to be moved behind its screen's model.
# The list only shrinks: a new entry needs a reason in review.
set(SHRINKWELL_UI_INCLUDE_EXCEPTIONS
  ui/jobs/JobCommands.cpp:queue/EncodeQueue.h
  ui/jobs/JobInspector.cpp:queue/EncodeQueue.h
  ui/jobs/JobListSource.h:queue/EncodeQueue.h
  ui/jobs/QueueHeader.cpp:queue/EncodeQueue.h
  ui/jobs/StatisticsScreen.cpp:queue/EncodeQueue.h
  ui/main/Sidebar.cpp:platform/defaults/UserDefaults.h
  ui/main/Sidebar.cpp:queue/EncodeQueue.h
  ui/preview/PreviewWindow.cpp:queue/EncodeQueue.h
  ui/preview/ViewerPreview.cpp:library/PhotoLibraryService.h
  ui/preview/ViewerPreview.cpp:queue/EncodeQueue.h
)
