// displayrect: the image view's geometry.
#include <cstdio>

#include "platform/display_rect.h"
#include "platform/sysutils.h"
#include "tslt/command.h"

namespace {

void DisplayRectCommand(const Args& args) {
  RequireArgs(args, 4, 7);
  TViewOptions options;
  for (size_t i = 4; i < args.size(); ++i) {
    if (args[i] == "stretch")
      options.Stretch = true;
    else if (args[i] == "proportional")
      options.Proportional = true;
    else if (args[i] == "center")
      options.Center = true;
    else
      throw UsageError(Format("Unknown view option '%s'", args[i].c_str()));
  }
  const TRect r =
      ComputeDisplayRect(ParseInt(args[0]), ParseInt(args[1]), ParseInt(args[2]), ParseInt(args[3]), options);
  std::printf("%d %d %d %d\n", r.Left, r.Top, r.Right, r.Bottom);
}

}  // namespace

TSLT_COMMAND(displayrect, "displayrect", "W H CW CH [stretch] [proportional] [center]", DisplayRectCommand);
