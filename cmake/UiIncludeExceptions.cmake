# Screen files that still include a lower layer's header, each to be moved behind its screen's model.
# The list only shrinks: a new entry needs a reason in review.
set(SHRINKWELL_UI_INCLUDE_EXCEPTIONS
)
