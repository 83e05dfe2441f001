// The scope page and the about page. Both are laid out hidden: the page tabs
// show them.

#include "DistoFxControls.h"
#include "HarshbloomEditor.h"
#include "HarshbloomLayout.h"
#include "HarshbloomVersion.h"
#include "IGraphics.h"
#include "UiControls.h"

using HarshbloomLayout::h;
using HarshbloomLayout::w;

// Hides every control whose index the page lists; an index that gives no control is skipped, so it
// can run before every slot is filled.
void HarshbloomEditor::hidePage(IGraphics* g, ePage page) {
  for (int idx : pageList(page))
    if (IControl* c = g->GetControl(idx)) c->Hide(true);
}

void HarshbloomEditor::initAboutTab(IGraphics* g) {
  IBitmap logo = g->LoadIBitmap(10005, "resources/img/Rawnfield_logo_txt_570x380.png", 1);
  IBitmap team = g->LoadIBitmap(10003, "resources/img/RN_Team_Text.png", 1);
  IBitmap version = g->LoadIBitmap(2000, "resources/img/displays/version_info_display_pro.png", 1);
  IBitmap app = g->LoadIBitmap(10000, "resources/img/app_logo.png", 1);

  // The eyes glow through the logo drawn over them.
  for (const bool left : {true, false}) {
    // Each eye is attached before the logo, so the logo draws over it. Both are listed among the
    // level displays, which is where the editor finds them when levels change.
    IRnVuEyeDrawer* eye = new IRnVuEyeDrawer(this, left ? IRECT(223, 186, 295, 220) : IRECT(355, 186, 427, 220), left);
    attachToPage(g, kAboutPage, eye);
    mLinks.displays[kLevelDisplays].push_back(eye);
  }
  // Each picture is centred on x = 325 by its frame width, truncated: a 301-pixel-wide picture
  // goes at 325 - 150 = 175.
  attachToPage(g, kAboutPage, new IBitmapControl(plug(), 325 - w(logo) / 2, 50, -1, &logo));
  attachToPage(g, kAboutPage, new IBitmapControl(plug(), 325 - w(team) / 2, 575, -1, &team));
  attachToPage(g, kAboutPage, new IBitmapControl(plug(), 325 - w(app) / 2, 645, -1, &app));
  attachToPage(g, kAboutPage,
               new IBitmapControl(plug(), 325 - w(version) / 2, 410, -1, &version));
  attachText(g, kAboutPage, IRECT(115, 440, 535, 456), mModel.versionInfo().getLongText().c_str(),
             &mTextAbout);
  attachText(g, kAboutPage, IRECT(115, 462, 535, 478), "Dual-Band Distortion", &mTextAbout);
  // The host text is worked out from the text context, with no parameter value. Its control is
  // kept under kHostOsInfoText, so the editor can reach it again later.
  const std::string host =
      HarshbloomValueTexts::text(kHostOsInfoText, nullptr, mModel.textContext());
  mLinks.valueTexts[kHostOsInfoText] =
      attachText(g, kAboutPage, IRECT(115, 528, 535, 544), host.c_str(), &mTextAbout);
  // Hides everything attached to the about page so far, including the eyes; only the page tabs
  // show the page.
  hidePage(g, kAboutPage);
}

// The package's version, under the effect's own texts. Attached after the
// pages' other controls, so that the indices of those stay as they are.
void HarshbloomEditor::addPackageVersion(IGraphics* g) {
  // This text is hidden here, not by hidePage. It is attached after initAboutTab has already
  // hidden the page.
  attachText(g, kAboutPage, IRECT(115, 484, 535, 500), HB_PACKAGE_VERSION_TEXT, &mTextAbout)
      ->Hide(true);
}

void HarshbloomEditor::initScopeTab(IGraphics* g) {
  IBitmap bminus = g->LoadIBitmap(5002, "resources/img/switches/minus_25px.png", 2);
  IBitmap bplus = g->LoadIBitmap(5003, "resources/img/switches/plus_25px.png", 2);
  IBitmap bzd = g->LoadIBitmap(2011, "resources/img/displays/zoom_display.png", 1);
  IBitmap bfr = g->LoadIBitmap(1006, "resources/img/buttons/freeze_scope_button.png", 2);
  IBitmap bwd = g->LoadIBitmap(2010, "resources/img/displays/wave_display.png", 1);
  IBitmap bdm =
      g->LoadIBitmap(1007, "resources/img/buttons/hollow_half_filled_scope_button.png", 3);
  IBitmap bin = g->LoadIBitmap(1009, "resources/img/buttons/input_on_off.png", 2);
  IBitmap bout = g->LoadIBitmap(1017, "resources/img/buttons/output_on_off.png", 2);

  // Every position below follows the wave display's frame size.
  const int V = w(bwd), H = h(bwd);
  const int S = 325 - V / 2;  // the wave display, centred on the editor
  // The button row starts 10 px right of the wave display's left edge (R = S + 10).
  const int R = 335 - V / 2;  // the button row
  using Rawnfield::IRnScopeWaveSwitch;

  // The zoom display hangs off the wave display's right edge (S + V), just under it. The wave
  // drawer starts at y 100, so its bottom edge is H + 100.
  IBitmapControl* zoomDisplay = new IBitmapControl(plug(), S + V - 145, H + 102, -1, &bzd);
  mLinks.waveDrawer = new Rawnfield::IRnWaveDrawer(plug(), this, mModel.scope(), S, 100, &bwd);
  // Draw mode, input and output follow the freeze button left to right. Each x adds the widths of
  // the bitmaps before it.
  mLinks.drawModeButton =
      new Rawnfield::IRnDrawModeButton(plug(), this, R + w(bfr), H + 105, -1, &bdm);
  mLinks.inputWaveSwitch = new IRnScopeWaveSwitch(plug(), this, R + w(bfr) + w(bdm), H + 105, -1,
                                                  &bin, Rawnfield::kScopeInputWave);
  mLinks.outputWaveSwitch =
      new IRnScopeWaveSwitch(plug(), this, R + w(bfr) + w(bdm) + w(bin), H + 105, -1, &bout,
                             Rawnfield::kScopeOutputWave);
  // The freeze button sits 5 px higher than the other buttons in the row.
  mLinks.freezeButton = new IRnFreezeButton(this, R, H + 100, -1, &bfr);
  // The zoom text sits inside the zoom display: 6 px in from its left edge, 4 px in from its
  // right. It starts at "100 %".
  IZoomTextControl* zoomText = new IZoomTextControl(this, IRECT(S + V - 139, H + 111, S + V - 149 + w(bzd), H + 127), &mTextZoom, "100 %");
  IRnZoomSwitch* zoomOut = new IRnZoomSwitch(this, S + V - 165, H + 105, 2, &bminus, kZoomOut);
  IRnZoomSwitch* zoomIn = new IRnZoomSwitch(this, S + V - 40, H + 105, 2, &bplus, kZoomIn);

  attachToPage(g, kScopePage, zoomDisplay);
  attachToPage(g, kScopePage, mLinks.waveDrawer);
  attachToPage(g, kScopePage, mLinks.freezeButton);
  attachToPage(g, kScopePage, zoomOut);
  attachToPage(g, kScopePage, zoomIn);
  attachToPage(g, kScopePage, zoomText);
  attachToPage(g, kScopePage, mLinks.inputWaveSwitch);
  attachToPage(g, kScopePage, mLinks.outputWaveSwitch);
  attachToPage(g, kScopePage, mLinks.drawModeButton);
  // The zoom text is linked only here, after its attach; the wave drawer is listed under the scope
  // display.
  mLinks.zoomText = zoomText;
  mLinks.displays[kScopeDisplay].push_back(mLinks.waveDrawer);
  // Like the about page, the scope page stays hidden until its tab shows it.
  hidePage(g, kScopePage);
}
