// Compiled without the toolkit's include folders (platform_surface_check): every header of the
// platform's surface and of the viewer builds on the surface alone, as a second implementation
// of the platform needs.
#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/component.h"
#include "platform/control.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/file_watch.h"
#include "platform/forms.h"
#include "platform/image.h"
#include "platform/kernel.h"
#include "platform/timer.h"
#include "viewer/CommandLine.h"
#include "viewer/DataFiles.h"
#include "viewer/Main.h"
