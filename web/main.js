// The page's start: the modules imported set up the dialogue and the panes, then the work kept
// from before a reload, if any, is taken up again.

import { startWork } from "./keep.js";

startWork();
