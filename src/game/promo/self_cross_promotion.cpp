/*
 * Shows the icon of one game drawn at random from a JSON descriptor and opens that game's store
 * page on a press. onStart reads the cached descriptor: if it parses, updateUI fills the panel and
 * then asks the server, otherwise checkForUpdates runs at once. A download passes through
 * updateMoreAppsPage, which checks it against the cached version, writes it to disk and runs
 * updateUI again. Icons are cached by their place in the list, so a newer descriptor has them
 * fetched anew. The session's updatesChecked keeps updateUI from starting a second request.
 */
#include "game/promo/self_cross_promotion.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/core/files.h"
#include "engine/core/json_text.h"
#include "engine/net/http.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/runtime_pictures.h"
#include "engine/scene/world.h"
#include "engine/system/app_services.h"
#include "engine/ui/ui.h"

namespace game {

namespace fs = std::filesystem;

LC_DEFINE_CLASS(SelfCrossPromotionHandler)

void SelfCrossPromotionHandler::describe(engine::ClassBuilder<SelfCrossPromotionHandler>& b) {
  using H = SelfCrossPromotionHandler;
  b.field("logOn", &H::logOn)
      .field("configFileUrl", &H::configFileUrl)
      .field("storePageUrl", &H::storePageUrl)
      .field("ownApplicationId", &H::ownApplicationId)
      .field("downloadTimeoutSeconds", &H::downloadTimeoutSeconds)
      .field("PromoImage", &H::PromoImage)
      .field("PlayBtn", &H::PlayBtn)
      .field("OkBtn", &H::OkBtn)
      .field("closeBtn", &H::closeBtn);
}

// ---- descriptor ------------------------------------------------------------------------------

std::string SelfCrossPromotionHandler::AppItem::text() const {
  return "Title: " + AppTitle + ", icon url: " + IconUrl + ", id: " + Id;
}

void SelfCrossPromotionHandler::AppItem::debugPrint(engine::Log& log) const { log.debug(text()); }

std::string SelfCrossPromotionHandler::CrossPromoDescriptor::text() const {
  return fmt::format("Version: {}, AppsCount: {}", Version, AppsCount);
}

void SelfCrossPromotionHandler::CrossPromoDescriptor::debugPrint(engine::Log& log) const {
  log.debug(text());
}

namespace {

// A text of an item, or an error naming it.
bool itemText(const nlohmann::json& item, std::string_view key, size_t index, bool required,
              std::string& out, std::string& error) {
  const std::string listKey = std::string(SelfCrossPromotionHandler::kAppsListKey) +
                              std::string(SelfCrossPromotionHandler::kPlatformKey);
  auto it = item.find(key);
  // An optional key may be absent, which leaves the output as it was; when it is present it must
  // still be a text.
  if (it == item.end() && !required) return true;
  if (it == item.end() || !it->is_string()) {
    error = fmt::format("\"{}\"[{}].\"{}\": expected a text, found {}", listKey, index, key,
                        it == item.end() ? "nothing" : engine::describeJsonValue(*it));
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

// One bad item refuses the whole descriptor, so a caller gets either a fully checked list or
// nothing, with the error telling which key or index failed.
std::optional<SelfCrossPromotionHandler::CrossPromoDescriptor>
SelfCrossPromotionHandler::parseDescriptor(std::string_view text, std::string& error) {
  // Three levels deep: the document, the list, an item.
  const std::optional<nlohmann::json> doc =
      engine::parseJsonText(text, {kMaxDescriptorBytes, 8}, error);
  if (!doc) return std::nullopt;
  if (!doc->is_object()) {
    error = "expected an object, found " + engine::describeJsonValue(*doc);
    return std::nullopt;
  }
  CrossPromoDescriptor d;
  const auto version = doc->find(kVersionKey);
  // The JSON library keeps large whole numbers as unsigned, so each form is compared in its own
  // type. Read as int64_t, 18446744073709551615 would turn into -1 and pass. 2147483647 is
  // accepted and 2147483648 is refused.
  if (version == doc->end() || !version->is_number_integer() ||
      (version->is_number_unsigned() && version->get<uint64_t>() > INT32_MAX) ||
      (!version->is_number_unsigned() &&
       (version->get<int64_t>() < INT32_MIN || version->get<int64_t>() > INT32_MAX))) {
    error = fmt::format("\"{}\": expected a whole number, found {}", kVersionKey,
                        version == doc->end() ? "nothing" : engine::describeJsonValue(*version));
    return std::nullopt;
  }
  d.Version = static_cast<int32_t>(version->get<int64_t>());
  const std::string listKey = std::string(kAppsListKey) + std::string(kPlatformKey);
  const auto list = doc->find(listKey);
  if (list == doc->end() || !list->is_array()) {
    error = fmt::format("\"{}\": expected a list of games, found {}", listKey,
                        list == doc->end() ? "nothing" : engine::describeJsonValue(*list));
    return std::nullopt;
  }
  // A list over the limit is refused whole, not cut down to kMaxApps.
  if (list->size() > static_cast<size_t>(kMaxApps)) {
    error = fmt::format("\"{}\": {} games, more than {}", listKey, list->size(), kMaxApps);
    return std::nullopt;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& item = (*list)[i];
    if (!item.is_object()) {
      error = fmt::format("\"{}\"[{}]: expected an object, found {}", listKey, i,
                          engine::describeJsonValue(item));
      return std::nullopt;
    }
    AppItem a;
    if (!itemText(item, "AppTitle", i, false, a.AppTitle, error) ||
        !itemText(item, "IconUrl", i, true, a.IconUrl, error) ||
        !itemText(item, "Id", i, true, a.Id, error))
      return std::nullopt;
    d.Items.push_back(std::move(a));
  }
  // Counted from the items read, so AppsCount equals Items.size(); updateUI relies on this when it
  // indexes Items up to AppsCount.
  d.AppsCount = static_cast<int32_t>(d.Items.size());
  return d;
}

// Adds logging to parseDescriptor: the source goes into the error line to tell a cached text from
// a downloaded one, and with logOn the parsed items are listed.
std::optional<SelfCrossPromotionHandler::CrossPromoDescriptor> SelfCrossPromotionHandler::parse(
    std::string_view text, std::string_view source) {
  std::string error;
  std::optional<CrossPromoDescriptor> d = parseDescriptor(text, error);
  if (!d) {
    world().log().error("SelfCrossPromo: Json parse error");
    world().log().error(fmt::format("SelfCrossPromo: {}: {}", source, error));
    return d;
  }
  if (logOn) {
    d->debugPrint(world().log());
    for (const AppItem& item : d->Items) item.debugPrint(world().log());
  }
  return d;
}

// ---- files -----------------------------------------------------------------------------------

std::string SelfCrossPromotionHandler::iconFileName(int32_t index) {
  // The name depends on the place in the list alone, not on the game's id or the version. Icons
  // left by an older list would therefore pass for the new one's unless they are deleted or
  // replaced.
  return "SelfCrossPromo_" + std::to_string(index) + ".png";
}

fs::path SelfCrossPromotionHandler::descriptorPath() const {
  return dataPath_ / std::string(kDescriptorFile);
}

fs::path SelfCrossPromotionHandler::iconPath(int32_t index) const {
  return dataPath_ / iconFileName(index);
}

void SelfCrossPromotionHandler::deleteIconsFrom(int32_t count) {
  // Every cached icon at or past the new count, whatever the old count was (it is unknown when
  // the old descriptor did not parse).
  std::error_code ec;
  // The files are collected first and removed after the walk, because it is unspecified whether a
  // directory iterator notices changes made while it runs. Errors go to ec and end the walk
  // without an exception.
  std::vector<fs::path> stale;
  for (auto it = fs::directory_iterator(dataPath_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view prefix = "SelfCrossPromo_", suffix = ".png";
    // The name must be longer than prefix and suffix together, so that at least one character is
    // left for the number.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
      continue;
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - suffix.size());
    int32_t index = -1;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The number must fill the whole middle part, and the name rebuilt from it must match:
    // "SelfCrossPromo_007.png" reads as 7 but is not the name made for 7, so it is left alone.
    // With a count of 3, icons 0 to 2 stay and 3 and up go.
    if (err == std::errc() && end == digits.data() + digits.size() && index >= count &&
        iconFileName(index) == name)
      stale.push_back(it->path());
  }
  for (const fs::path& p : stale) fs::remove(p, ec);
}

CrossPromotionSession& SelfCrossPromotionHandler::session() {
  return world().service<CrossPromotionSession>();
}

// ---- start -----------------------------------------------------------------------------------

void SelfCrossPromotionHandler::onStart() {
  dataPath_ = engine::AppServices::of(world()).persistentDataPath();
  if (dataPath_.empty()) {
    world().log().error("SelfCrossPromo: no data folder: the promotion panel stays empty");
    return;
  }
  std::error_code ec;
  // The result is not tested here: if the folder cannot be made, the later writes fail and log
  // their own errors.
  fs::create_directories(dataPath_, ec);
  if (fs::exists(descriptorPath(), ec)) {
    std::string error;
    const std::optional<std::string> text =
        engine::readFileBytes(descriptorPath(), kMaxDescriptorBytes, error);
    if (text) {
      _currentDesc = parse(*text, "cached descriptor " + descriptorPath().string());
    } else {
      world().log().error("SelfCrossPromo: Json parse error");
      world().log().error(fmt::format("SelfCrossPromo: cached descriptor {}: {}",
                                      descriptorPath().string(), error));
    }
    // A cache that cannot be read is as good as none: the server is asked to repair it.
    cacheBroken_ = !_currentDesc;
  }
  if (_currentDesc)
    startRoutine(updateUI(false));
  else
    startRoutine(checkForUpdates());
  if (logOn) world().log().info("SelfCrossPromo: data path: " + descriptorPath().string());
}

void SelfCrossPromotionHandler::onDestroy() {
  // The picture's name is empty until showIcon first makes it, so a handler that never got that
  // far has nothing to remove.
  if (!picture_.empty()) engine::RuntimePictures::of(world()).remove(picture_);
}

// ---- the server ------------------------------------------------------------------------------

engine::Routine SelfCrossPromotionHandler::checkForUpdates() {
  // Set before the request and not on success, so a failed download is not repeated by a later
  // updateUI.
  session().updatesChecked = true;
  // An address set in the session takes the place of the component's own.
  const std::string url = session().descriptorUrl.empty() ? configFileUrl : session().descriptorUrl;
  engine::HttpTransfer download = engine::Http::of(world()).get(
      {url, {kMaxDescriptorBytes, downloadTimeoutSeconds, kMaxRedirects}});
  // The condition holds the transfer by reference. That works because the transfer lives in this
  // routine's frame, which is kept while the routine waits.
  co_await engine::waitUntil([&download] { return download.done(); });
  const engine::HttpResponse& r = download.response();
  if (!r.ok()) {
    world().log().error("SelfCrossPromo: WWW error: " + r.error);
    co_return;
  }
  if (logOn) world().log().info("SelfCrossPromo: Descriptor downloaded");
  co_await engine::waitFor(startRoutine(updateMoreAppsPage(r.body)));
}

// The text is taken by value, so the routine has its own copy and does not depend on the response
// it came from.
engine::Routine SelfCrossPromotionHandler::updateMoreAppsPage(std::string text) {
  std::optional<CrossPromoDescriptor> downloaded = parse(text, "downloaded descriptor");
  if (!downloaded) {
    world().log().error("SelfCrossPromo: Error parsing downloaded descriptor file");
    co_return;
  }
  std::error_code ec;
  bool forceReplace = false;
  // Both the parsed descriptor and its file are needed for a comparison. If the file has gone, the
  // download counts as a first load whatever its version.
  if (_currentDesc && fs::exists(descriptorPath(), ec)) {
    // With version 5 cached, a downloaded 4 or 5 changes nothing and a 6 replaces it.
    if (_currentDesc->Version >= downloaded->Version) {
      if (logOn) world().log().info("SelfCrossPromo: Downloaded version is not new.");
      co_return;
    }
    // Going from five games to three, icons 3 and 4 are deleted here, while 0 to 2 are fetched
    // again because forceReplace is set.
    deleteIconsFrom(downloaded->AppsCount);
    forceReplace = true;
  } else {
    if (logOn) world().log().info("SelfCrossPromo: First time file load");
    // Icons kept beside a descriptor that did not parse belong to who knows which version.
    if (cacheBroken_) deleteIconsFrom(0);
  }
  std::string error;
  // The text is stored as it was received, so the next start puts it through the same checks. A
  // failed write is only logged: the panel goes on with the descriptor in memory.
  if (!engine::writeFileAtomically(descriptorPath(), text, error))
    world().log().error("SelfCrossPromo: the descriptor is not cached: " + error);
  cacheBroken_ = false;
  _currentDesc = std::move(downloaded);
  co_await engine::waitFor(startRoutine(updateUI(forceReplace)));
}

// ---- the panel -------------------------------------------------------------------------------

engine::Routine SelfCrossPromotionHandler::updateUI(bool forceReplace) {
  if (!_currentDesc) {
    world().log().error("SelfCrossPromo: desciptor is NULL");
    co_return;
  }
  // A copy: a newer descriptor may arrive while the icons download.
  const CrossPromoDescriptor desc = *_currentDesc;
  // Icons are fetched one after another, each awaited before the next. The panel is filled after
  // the last, so a slow download delays it.
  for (int32_t i = 0; i < desc.AppsCount; ++i) {
    std::error_code ec;
    // Without forceReplace only missing icons are fetched, among them those showIcon dropped
    // because it could not show them.
    if (!forceReplace && fs::exists(iconPath(i), ec)) continue;
    auto job =
        engine::RoutineWithResult<bool>::start(*this, downloadImage(i, desc.Items[i].IconUrl));
    co_await engine::waitFor(job.handle());
    // A job without a result counts as failed. The loop goes on, and the game stays in the draw
    // even without its icon; showIcon handles the missing file.
    if (!job.result().value_or(false)) world().log().error("SelfCrossPromo: Failded to load image");
  }
  if (desc.Items.empty()) {
    // No game to choose: the panel stays as it is. The server is still asked once per run, so
    // that a cached empty list does not keep the panel empty for good.
    if (logOn) world().log().info("SelfCrossPromo: the descriptor lists no games");
    if (!forceReplace && !session().updatesChecked) startRoutine(checkForUpdates());
    co_return;
  }
  // The list is not empty here. The upper bound passed is the size itself, so range() has to leave
  // it out for the index to stay inside Items.
  randomNumberofApps = world().random().range(0, static_cast<int32_t>(desc.Items.size()));
  // The index and the id are set together before showChosenGame(), which reads both: the icon
  // comes from the index, the store page from the id.
  id = desc.Items[static_cast<size_t>(randomNumberofApps)].Id;
  showChosenGame();
  if (logOn)
    world().log().info(fmt::format("SelfCrossPromo: showing game {} ({})", randomNumberofApps, id));
  if (!actionsAdded_) {
    // One action per button for the component's life: it opens the page of whichever game is
    // chosen when it is pressed.
    actionsAdded_ = true;
    // The listener keeps a reference that it looks up at each press, not a bare pointer, so a
    // press after the handler is gone does nothing.
    const engine::Ref<SelfCrossPromotionHandler> self(this);
    for (engine::Button* b : {PlayBtn.get(), OkBtn.get()})
      if (b)
        b->onClick.addListener([self] {
          if (SelfCrossPromotionHandler* h = self.get()) h->OpenStorePage();
        });
  }
  // A first load also arrives here with forceReplace false, but checkForUpdates has set
  // updatesChecked by then, so no second request starts.
  if (!forceReplace && !session().updatesChecked) startRoutine(checkForUpdates());
}

void SelfCrossPromotionHandler::showChosenGame() {
  // If the draw falls on this very application, both the icon and the close button are hidden.
  // Both are set on every call, since an earlier choice may have left them the other way.
  const bool ownGame = id == ownApplicationId;
  if (engine::GameObject* close = closeBtn.get()) close->setActive(!ownGame);
  if (engine::Image* image = PromoImage.get()) {
    image->setEnabled(!ownGame);
    if (!ownGame) showIcon(randomNumberofApps);
  }
}

void SelfCrossPromotionHandler::showIcon(int32_t index) {
  // Dereferenced without a test: the caller must have made sure that PromoImage is set, as
  // showChosenGame does.
  engine::Image& image = *PromoImage;
  engine::RuntimePictures& pictures = engine::RuntimePictures::of(world());
  // The name is made once and kept, so that later set() and remove() calls mean the same picture;
  // the component's index keeps two handlers apart. Component:: is needed because this class's own
  // id, the game's, hides the base function.
  if (picture_.empty()) picture_ = fmt::format("SelfCrossPromo/{}", Component::id().index);
  std::string error;
  engine::PixelImage decoded;
  const std::optional<std::string> bytes =
      engine::readFileBytes(iconPath(index), kMaxIconBytes, error);
  // Decoding is tried only when the file was read, so the error logged below comes from whichever
  // of the two steps failed.
  if (bytes &&
      engine::decodePng(*bytes, {kMaxIconBytes, kMaxIconSide, kMaxIconSide}, decoded, error)) {
    image.sprite = pictures.set(picture_, std::move(decoded));
    return;
  }
  // An icon that cannot be shown is dropped from the cache, so the next update fetches it again.
  world().log().error(fmt::format("SelfCrossPromo: icon {}: {}", iconPath(index).string(), error));
  std::error_code ec;
  fs::remove(iconPath(index), ec);
  // The picture and the sprite are dropped together, so the image does not go on naming a picture
  // that was removed.
  pictures.remove(picture_);
  image.sprite.clear();
  image.setEnabled(false);  // an image without a picture would draw a plain square
}

// Yields one result on every path: false after a failed download, check or write, true once the
// icon is on disk. The address is taken by value because the routine outlives the call that starts
// it.
engine::ResultRoutine<bool> SelfCrossPromotionHandler::downloadImage(int32_t index,
                                                                     std::string url) {
  engine::HttpTransfer download =
      engine::Http::of(world()).get({url, {kMaxIconBytes, downloadTimeoutSeconds, kMaxRedirects}});
  co_await engine::waitUntil([&download] { return download.done(); });
  const engine::HttpResponse& r = download.response();
  if (!r.ok()) {
    world().log().error("SelfCrossPromo: WWW error: " + r.error);
    co_yield false;
    co_return;
  }
  // Checked on the header before it is kept: what is not a small PNG never enters the cache.
  std::string error;
  int width = 0, height = 0;
  // The same three limits as in showIcon, so an icon accepted here is not turned down there for
  // its size.
  if (!engine::checkPng(r.body, {kMaxIconBytes, kMaxIconSide, kMaxIconSide}, width, height,
                        error)) {
    world().log().error(fmt::format("SelfCrossPromo: icon {} of game {}: {}",
                                    engine::describeJsonValue(url, 120), index, error));
    co_yield false;
    co_return;
  }
  if (!engine::writeFileAtomically(iconPath(index), r.body, error)) {
    world().log().error("SelfCrossPromo: the icon is not cached: " + error);
    co_yield false;
    co_return;
  }
  co_yield true;
}

// ---- the store -------------------------------------------------------------------------------

std::string SelfCrossPromotionHandler::storePageAddress(std::string_view appId) const {
  // The store address may already hold a query: "page" becomes "page?id=x", and "page?a=1" becomes
  // "page?a=1&id=x". The id is encoded so that a character such as '&' cannot split it.
  const char joint = storePageUrl.find('?') == std::string::npos ? '?' : '&';
  return storePageUrl + joint + "id=" + engine::urlEncode(appId);
}

void SelfCrossPromotionHandler::OpenStorePage() {
  // The id is empty until updateUI has chosen a game, and also when the descriptor gives an empty
  // text for it; a press then does nothing.
  if (id.empty()) return;
  engine::AppServices::of(world()).openUrl(storePageAddress(id));
}

}  // namespace game
