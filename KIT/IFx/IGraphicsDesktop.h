#pragma once

// The editor surface on this desktop: IGraphics completed with the platform
// layer. The editor lives in one view (IFxEditorView) that the host puts
// into its window; the view's timer asks the surface for the dirty area 25
// times a second (the surface's frame rate), the view draws by having the
// surface redraw the controls that meet the area and copying the surface's
// bitmap in, and mouse, wheel and key events become the surface's input
// calls. The view also carries the text entry field, the popup menus, the
// tool tips, the file panels and the message boxes.
//
// Editor coordinates run top-down from the editor's top-left corner in
// editor units, the view's own coordinates bottom-up in pixels. The editor
// draws at the surface's scale; a view larger than that (a host's window
// made larger, a window being resized) shows it centred on the margin
// colour. Images are PNG files found by their file
// name among the program's installed resources (the raster library's
// resource folder, beside the executable).

#include <functional>
#include <string>
#include <vector>

#include "IGraphics.h"
#include <map>

#include "platform/accessibility.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "shim-controls.h"

class IFxEditorView;

class IGraphicsDesktop : public IGraphics {
public:
  IGraphicsDesktop(IFxBase* plug, int w, int h, int fps = 0);
  ~IGraphicsDesktop() override;

  void PrepDraw() override { IGraphics::PrepDraw(); }
  void SetParameterFromPlug(int paramIdx, double value, bool normalized) override {
    IGraphics::SetParameterFromPlug(paramIdx, value, normalized);
  }

  // Kept as the plug-in hands it over; images do not depend on it here.
  void SetBundleID(const char* id) { mBundleID.Set(id); }
  const char* GetBundleID() const { return mBundleID.Get(); }

  // parent: a platform view or window, or a handle of the windowing layer
  // standing for one; null makes the view without a place. Closes any view
  // open before. Returns the view.
  void* OpenWindow(void* parent) override;
  using IGraphics::OpenWindow;
  void CloseWindow() override;
  bool WindowIsOpen() override { return mView != nullptr; }
  void* GetWindow() override;
  IFxEditorView* GetView() const { return mView; }
  void Resize(int w, int h) override;
  // A view of the editor's size at the old scale takes the size at the new
  // one; a view its owner sized otherwise keeps its size. Redraws it.
  void SetScale(double scale) override;
  // The size menu on the editor's backdrop: "Automatic" and the scales
  // steps, the current choice (0: automatic) checked. The choice goes to the
  // handler, which sets the scale: the window's owner knows what fits its
  // screen and keeps the choice. Without a handler there is no menu.
  void SetScaleChoiceHandler(std::function<void(double choice)> handler) {
    mScaleChoiceHandler = std::move(handler);
  }
  void SetScaleChoice(double choice) { mScaleChoice = choice; }
  double GetScaleChoice() const { return mScaleChoice; }
  bool OnBackdropMenu(int x, int y) override;
  // Around the editor in a view larger than it.
  void SetMarginColor(const IColor& color) { mMarginColor = color; }
  const IColor& GetMarginColor() const { return mMarginColor; }
  void DrawScreen(IRECT* rect) override;
  const char* GetGUIAPI() override { return "Linux GUI"; }

  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* rect) override;
  void CreateTextEntry(IControl* control, IText* text, IRECT* rect, const char* str,
                       IParam* param) override;
  void ForceEndUserEdit() override;
  int ShowMessageBox(const char* text, const char* caption, int type,
                     EMessageKind kind = kMessageInformation) override;
  void PromptForFile(KIT_String* file, EFileAction action = kFileOpen, KIT_String* dir = nullptr,
                     const char* extensions = "", const char* title = nullptr) override;
  bool PromptForColor(IColor*, const char* = "") override { return false; }
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr,
               const char* confirmMsg = nullptr, const char* errMsgOnFailure = nullptr) override;
  void UpdateTooltips() override;
  void HideMouseCursor() override;
  void ShowMouseCursor() override;

  void HostPath(KIT_String* path) override;
  void PluginPath(KIT_String* path) override;
  void DesktopPath(KIT_String* path) override;
  void AppSupportPath(KIT_String* path, bool isSystem = false) override;
  void SandboxSafeAppSupportPath(KIT_String* path) override;
  bool GetTextFromClipboard(KIT_String* str) override;

  PIX_IBitmap* OSLoadBitmap(int id, const char* name) override;

private:
  IFxEditorView* mView = nullptr;  // retained while open
  KIT_String mBundleID;
  IColor mMarginColor = COLOR_BLACK;
  std::function<void(double)> mScaleChoiceHandler;
  double mScaleChoice = 0.0;
};

// The PNG named by the file name of `name` (folders dropped; the extension
// must be "png" in any case) from the program's resource folder or any folder
// below it (the shallowest, then the first in path order); null when there is
// no such file or the resource folder is not an absolute path.
PIX_IBitmap* IFxLoadResourcePNG(const char* name);

// Limits what may be typed into the text entry field.
struct IFxTextFormatter {
  std::string mCharacters;  // allowed characters; empty: any
  int mMaxLength = 0;       // characters; 0: no limit
  int mMaxBytes = 0;        // bytes of UTF-8; 0: no limit
  int mMaxValue = 0;        // the text read as an integer; 0: no limit
  bool IsPartialStringValid(const std::string& text) const;
};

// The text entry field over the editor: one line in the style's text-entry
// colours, at 90 % of its size, edited by the windowing layer's line editor;
// an edit the formatter refuses is undone. Return, Enter and Tab end the
// entry with the text, Escape without it; a click elsewhere in the editor
// ends it with the text too. It takes those keys before the dialog that holds
// the editor would.
class IFxTextEntryField : public plat::TextField, public SHIM_MessageTarget {
public:
  IFxTextEntryField(const plat::Rect& frame, const IText& style, const IFxTextFormatter& formatter);
  // Shows the text, all of it selected, ready for typing.
  void start(const std::string& text);
  void draw(plat::DrawContext& ctx, const plat::Rect& dirty) override;
  void keyDown(const plat::Event& e) override;
  void mouseDown(const plat::Event& e) override;
  void mouseDragged(const plat::Event& e) override;
  bool isFlipped() const override { return true; }
  LRESULT onShimMessage(UINT msg, WPARAM, LPARAM) override {
    return msg == WM_GETDLGCODE ? DLGC_WANTALLKEYS : 0;
  }
  const IFxTextFormatter& formatter() const { return mFormatter; }
  // The entry ended: true with the text, false when cancelled.
  std::function<void(bool commit)> onEnd;

private:
  // Where the text starts, in the field's coordinates.
  double textX(const std::string& text) const;
  IText mStyle;
  IFxTextFormatter mFormatter;
  plat::Font mFont;
  SHIM_LineEditor mEditor;
};

class IFxAccessibleControl;

// The view of the editor surface. Assistive technologies see it as a panel
// whose children are the controls that take the keyboard focus, in its
// order, each with its name, value and actions.
class IFxEditorView : public plat::View, public plat::Accessible {
public:
  explicit IFxEditorView(IGraphicsDesktop* graphics);

  IGraphicsDesktop* graphics() const { return mGraphics; }
  // Forgets the surface: the view no longer draws nor passes events on.
  void detachGraphics() { mGraphics = nullptr; }

  // Editor rectangle {L, T, R, B} (editor units) -> view rectangle, and back
  // (the editor rectangle covering the view's).
  plat::Rect toViewRect(const IRECT& r) const;
  IRECT toEditorRect(const plat::Rect& r) const;
  // Where the editor's top-left pixel lies in the view, counted from the
  // view's top-left corner: centred in a larger view.
  plat::Point editorOrigin() const;
  // The event's position in editor units, remembered for keys.
  void getMouseXY(const plat::Event& e, int* x, int* y);
  IMouseMod modifiersFor(const plat::Event& e) const;

  // The timer's tick: the surface's dirty area is marked for display.
  void onTimer();
  void killTimer();
  bool hasTimer() const { return mTimer != 0; }

  // Copies the surface's bitmap in while the view draws.
  void drawScreen();

  IPopupMenu* createPopupMenu(IPopupMenu* menu, const plat::Rect& viewRect);
  void createTextEntry(IControl* control, IParam* param, const IText& style, const char* str,
                       const plat::Rect& viewRect);
  // Closes the field without using its text.
  void endUserInput();
  IFxTextEntryField* textField() const { return mTextField.get(); }

  void registerToolTip(const plat::Rect& viewRect) { mToolTips.push_back(viewRect); }
  void removeAllToolTips();
  const std::vector<plat::Rect>& toolTipRects() const { return mToolTips; }
  // The tool tip of the control under the pointer ("" for none).
  std::string stringForToolTip() const;
  // The tool tip window while one shows, else null.
  plat::Window* toolTipWindow() const { return mToolTipWindow.get(); }
  // Seconds the pointer rests before a tool tip shows.
  static constexpr double kToolTipDelay = 0.8;

  // Platform view hooks.
  bool isOpaque() const override { return mGraphics != nullptr; }
  bool acceptsFirstResponder() const override { return true; }
  // Inside a host, the editor takes keys only while its focus ring shows.
  bool wantsKeyboard() const override { return mGraphics && mGraphics->IsFocusRingShown(); }
  void keyboardLeft() override;
  bool acceptsFirstMouse(const plat::Event&) override { return true; }
  void viewDidMoveToWindow() override;
  void viewDidMoveToSuperview() override;
  // Out of sight the timer rests: nothing shows what it would mark.
  void windowSightChanged(bool outOfSight) override;
  void setFrame(const plat::Rect& f) override;
  void draw(plat::DrawContext& ctx, const plat::Rect& dirty) override;
  void mouseDown(const plat::Event& e) override;
  void mouseUp(const plat::Event& e) override;
  void mouseDragged(const plat::Event& e) override;
  void rightMouseDown(const plat::Event& e) override;
  void rightMouseUp(const plat::Event& e) override;
  void rightMouseDragged(const plat::Event& e) override;
  void mouseMoved(const plat::Event& e) override;
  void mouseExited(const plat::Event& e) override;
  void scrollWheel(const plat::Event& e) override;
  void keyDown(const plat::Event& e) override;

  // Accessibility.
  bool accessibilityIsIgnored() override { return mGraphics == nullptr; }
  plat::AccessibleRole accessibilityRole() override { return plat::AccessibleRole::Panel; }
  std::string accessibilityName() override { return "Editor"; }
  uint32_t accessibilityStates() override;
  plat::Object* accessibilityParent() override;
  plat::Rect accessibilityFrame() override;
  std::vector<plat::Object*> accessibilityChildren() override;
  std::vector<plat::Object*> accessibilityVisibleChildren() override {
    return accessibilityChildren();
  }
  plat::Object* accessibilityHitTest(const plat::Point& screenPoint) override;
  plat::Object* accessibilityFocusedElement() override;
  // The element standing for a control (made on first use), or null.
  IFxAccessibleControl* accessibleControl(int controlIdx);
  // The controls assistive technologies see, in reading order: those that
  // take the keyboard (greyed ones too, as disabled) and the displays.
  std::vector<int> accessibleOrder() const;
  // Tells assistive technologies, when they listen, of the controls whose
  // value or states changed since they were last told.
  void tellAccessibleChanges();
  // Tells readers at once of a change on the screen that no control with
  // the focus says (another page shown, the scope's zoom): a notification
  // among the editor's children, told as it comes into sight.
  void announce(const std::string& text);
  // A control's area on the screen.
  plat::Rect screenRectOfControl(int controlIdx) const;

  // A key event as the editor's keyboard handling reads it.
  static IKeyPress keyPressFor(const plat::Event& e);

protected:
  ~IFxEditorView() override;

private:
  // A button went down: double clicks only from the left button.
  void buttonDown(const plat::Event& e, bool doubleClicks);
  void textEntryEnded(bool commit);
  void trackToolTip(const plat::Event& e);
  void showToolTip();
  void hideToolTip();
  // The tool tip's control still lies under the pointer, in front, with no
  // modal window up.
  bool pointerStillOnToolTipControl() const;
  // Where the tip of `size` goes for the pointer at `at` (screen): below and
  // right of it, clear of the control and its value text, on the screen.
  plat::Rect toolTipFrame(const plat::Point& at, const plat::Size& size) const;
  plat::Rect screenRectOf(const IRECT& r) const;

  void startTimer();

  IGraphicsDesktop* mGraphics;
  plat::TimerId mTimer = 0;
  bool mTimerResting = false;  // stopped while the window is out of sight
  plat::Ref<IFxTextEntryField> mTextField;
  IControl* mEdControl = nullptr;
  IParam* mEdParam = nullptr;
  int mPrevX = 0, mPrevY = 0;
  plat::DrawContext* mDrawing = nullptr;  // during draw()
  std::vector<plat::Rect> mToolTips;
  plat::TimerId mToolTipTimer = 0;
  std::map<int, plat::Ref<IFxAccessibleControl>> mAccessible;
  std::vector<int> mToldOrder;  // the controls readers were last told of
  int mToldPage = -1;  // the page tab shown when readers were last told
  plat::Ref<plat::AccessibleElement> mAnnouncement;  // the last one made
  plat::Point mToolTipAt;  // screen point of the pointer
  int mToolTipControl = -1;  // the control the tip is for
  plat::Ref<plat::Window> mToolTipWindow;
};

// A control of the editor as assistive technologies see it.
class IFxAccessibleControl : public plat::AccessibleElement {
public:
  IFxAccessibleControl(IFxEditorView* view, int controlIdx, IControl* control);
  // Still the control it was made for.
  bool standsFor(IControl* control) const { return control == mControl; }
  int controlIndex() const { return mIdx; }

  plat::AccessibleRole accessibilityRole() override;
  std::string accessibilityName() override;
  uint32_t accessibilityStates() override;
  plat::Rect accessibilityFrame() override;
  bool accessibilityValue(plat::AccessibleValue* value) override;
  bool accessibilitySetValue(double value) override;
  std::vector<std::string> accessibilityActions() override;
  bool accessibilityPerformAction(int action) override;
  std::string accessibilityDescription() override;
  std::vector<plat::Object*> accessibilityChildren() override;
  std::vector<plat::Object*> accessibilityVisibleChildren() override { return accessibilityChildren(); }
  plat::Object* accessibilityFocusedElement() override { return this; }
  // A list's chosen item, as readers of a combo box look for it: a new item
  // when the choice changes, told to them (children, then selection).
  void tellChoice();

private:
  // The value as the editor shows it, as it is spoken.
  std::string spokenValueText();
  // A list's menu with its one chosen item, brought in step with the
  // choice; true when the item is a new one.
  bool refreshChoice();
  // The control while it is still the editor's, else null.
  IControl* control() const;
  IFxEditorView* view() const { return static_cast<IFxEditorView*>(owner()); }
  int mIdx;
  IControl* mControl;
  plat::Ref<plat::AccessibleElement> mChoiceList;  // lists only
  std::string mChoice;  // the chosen item's name
};
