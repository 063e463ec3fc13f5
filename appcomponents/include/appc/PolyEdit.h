// Editing line items on the map: connecting the ends of two lines, joining
// lines into one, adding or removing nodes and splitting a line. The editors
// draw their working geometry with an inverting dotted pen, so drawing it
// twice removes it, and show the small "Polyline edit" tool window while
// they live.
#pragma once

#include <contracts/elements/GeoInfo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace appc {

class TMapViewAbstract;

// The widget of the tool window; the window's behaviour drives it.
class TPolyEditWindowView {
public:
    virtual ~TPolyEditWindowView() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void MoveTo(int left, int top) = 0;
    virtual void SetOptionVisible(bool visible) = 0;
    virtual void SetIntersection(bool intersection) = 0;
};

// The tool window "Polyline edit" with the options "Average" and
// "Intersection" and the buttons "Done" and "Cancel".
class TfrmPolyEdit {
public:
    explicit TfrmPolyEdit(std::unique_ptr<TPolyEditWindowView> view);

    void Show();
    // Closing only hides the window.
    void Hide();
    void Place(int left, int top);
    // Shows the options with "Average" chosen for option 1, with
    // "Intersection" chosen for 2; any other option hides them.
    void ShowOption(int option);

    // What the widget reports.
    void btnDoneClick();
    void btnCancelClick();
    void OptionClick(bool intersection);

    bool Visible() const { return visible_; }
    bool OptionVisible() const { return optionVisible_; }
    bool Intersection() const { return intersection_; }
    int Left() const { return left_; }
    int Top() const { return top_; }

    // Called with True by "Done" and False by "Cancel".
    std::function<void(bool done)> OnFinish;
    // Called with True when "Intersection" is chosen.
    std::function<void(bool intersection)> OnOption;

private:
    std::unique_ptr<TPolyEditWindowView> view_;
    bool visible_ = false;
    bool optionVisible_ = false;
    bool intersection_ = false;
    int left_ = 0;
    int top_ = 0;
};

// Makes the widget of the program-wide window; installed by the Qt side.
// Without one the window works without a widget.
using TPolyEditViewFactory = std::function<std::unique_ptr<TPolyEditWindowView>()>;
void SetPolyEditViewFactory(TPolyEditViewFactory factory);
// The program-wide window, made on first use.
TfrmPolyEdit& PolyEditWindow();
// Frees the program-wide window (at shut-down and between tests).
void FreePolyEditWindow();

// Which ends of a and b lie nearest: 1 first-first, 2 first-last, 3
// last-first, 4 last-last.
int ClosestEnds(const morvane::TGeoInfo& a, const morvane::TGeoInfo& b);

using TGeoInfoPtr = std::unique_ptr<morvane::TGeoInfo>;
TGeoInfoPtr CopyGeoInfo(const morvane::TGeoInfo& geometry);

// Lines by id in the order they were stored, each with an owned geometry.
class TPolyLineList {
public:
    // Stores geometry under id, replacing what id had.
    void Put(std::int32_t id, TGeoInfoPtr geometry);
    const morvane::TGeoInfo* Find(std::int32_t id) const;
    bool Contains(std::int32_t id) const { return Find(id) != nullptr; }
    int Count() const { return static_cast<int>(lines_.size()); }
    std::int32_t Id(int index) const { return lines_[index].first; }
    const morvane::TGeoInfo& Line(int index) const { return *lines_[index].second; }
    const morvane::TGeoInfo& Last() const { return *lines_.back().second; }

private:
    std::vector<std::pair<std::int32_t, TGeoInfoPtr>> lines_;
};

class TBasePolyEditer {
public:
    // Places the program-wide window at left, top, shows its options for
    // option 1 or 2 and shows it.
    TBasePolyEditer(TMapViewAbstract& view, int option, int top, int left);
    // Hides the window.
    virtual ~TBasePolyEditer();
    TBasePolyEditer(const TBasePolyEditer&) = delete;
    TBasePolyEditer& operator=(const TBasePolyEditer&) = delete;

    // Gets the editor's messages; the view's status line unless changed.
    std::function<void(const std::string&)> OnStatusText;

protected:
    // Draws every segment of the lines (and a polygon's closing segment
    // when closed) with the inverting dotted pen.
    void DrawLines(const std::vector<const morvane::TGeoInfo*>& lines, bool closed);
    void DrawList(const TPolyLineList& list, bool closed);
    void StatusText(const std::string& text);

    TMapViewAbstract& view_;
};

class TConnectPolyEditer : public TBasePolyEditer {
public:
    using TBasePolyEditer::TBasePolyEditer;

    // Adds line id and connects its nearest end with the last line's, at
    // the average of the two ends or at the crossing of their end segments.
    bool SelectLine(std::int32_t id, bool average);

    const TPolyLineList& Selected() const { return selected_; }
    const TPolyLineList& Working() const { return working_; }
    const TPolyLineList& Drawn() const { return drawn_; }

private:
    TPolyLineList selected_;
    TPolyLineList working_;
    TPolyLineList drawn_;
};

class TJoinPolyEditer : public TBasePolyEditer {
public:
    TJoinPolyEditer(TMapViewAbstract& view, int option, int top, int left,
                    std::function<bool(std::int32_t id, std::int32_t firstId)> permission);

    // Adds line id's nodes to the joined line, at its nearest end.
    bool SelectLine(std::int32_t id);

    const TPolyLineList& Selected() const { return selected_; }
    const TPolyLineList& Results() const { return results_; }

private:
    std::function<bool(std::int32_t, std::int32_t)> permission_;
    TPolyLineList selected_;
    TPolyLineList results_;
};

class TAddRemovePolyEditer : public TBasePolyEditer {
public:
    using TBasePolyEditer::TBasePolyEditer;

    // Stores a copy of line id and draws the stored lines.
    void SetLine(std::int32_t id);

    const TPolyLineList& Lines() const { return lines_; }

private:
    TPolyLineList lines_;
};

class TSplitPolyEditer : public TBasePolyEditer {
public:
    using TBasePolyEditer::TBasePolyEditer;

    // Drops the pieces and takes line id and its geometry.
    void SetLine(std::int32_t id);
    void AddPiece(TGeoInfoPtr piece);

    std::int32_t LineId() const { return lineId_; }
    const morvane::TGeoInfo* Line() const { return line_.get(); }
    const std::vector<TGeoInfoPtr>& Pieces() const { return pieces_; }

private:
    std::int32_t lineId_ = 0;
    TGeoInfoPtr line_;
    std::vector<TGeoInfoPtr> pieces_;
};

} // namespace appc
