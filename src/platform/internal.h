// What the pieces of the machine share among themselves; the show does not see this.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.h"
#include "platform/machine/adapter.h"
#include "platform/machine/deadline.h"
#include "platform/machine/memory.h"
#include "platform/machine/report.h"
#include "platform/machine/watch.h"
#include "platform/window/keys.h"
#include "platform/window/picture.h"
#include "platform/window/presenter.h"
#include "platform/capture/png.h"
#include "platform/capture/capture.h"
#include "platform/capture/progress.h"
#include "platform/capture/record_format.h"

void HostOpenWindowIfLive();
// Screenshots go where benice was started.
extern std::string ScreenshotDirectory;
