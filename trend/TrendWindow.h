#pragma once

namespace trend {

class TrendPage;

// The page's chart in a window of its own, resizable and maximisable, for a closer look than
// the fixed main window allows; the page stays as it is. The window draws a copy of the
// page's history that takes each sample the page takes, and shows the series the page shows
// (a choice in either is made in both). Opened once: a second call shows the same window.
TrendPage *openTrendWindow(TrendPage *page);

} // namespace trend
