# Screen files that still include a lower layer's header, each to be moved behind its screen's model.
# The list only shrinks: a new entry needs a reason in review.
set(SHRINKWELL_UI_INCLUDE_EXCEPTIONS
  ui/browser/AddToQueueButton.cpp:queue/EncodeQueue.h
  ui/browser/BrowserViewSettings.cpp:platform/defaults/UserDefaults.h
  ui/browser/DeleteOriginalButton.cpp:queue/EncodeQueue.h
  ui/browser/PhotoActivityRow.cpp:photo/estimate/PhotoEstimateStore.h
  ui/browser/PhotosBrowserView.cpp:platform/defaults/UserDefaults.h
  ui/collection/MediaCollectionModel.cpp:archive/OutputName.h
  ui/inspector/InspectorSection.cpp:platform/defaults/UserDefaults.h
  ui/inspector/OutputSection.cpp:platform/defaults/UserDefaults.h
  ui/inspector/SelectionInspector.cpp:library/PhotoLibraryService.h
  ui/preview/PictureImage.h:platform/image/Bitmap.h
)
