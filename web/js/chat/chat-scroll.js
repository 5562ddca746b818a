// Where the message area stands: it follows the conversation's end while the reader is there
// (also as images finish loading and the content grows under them), and keeps the reader's
// place once they have scrolled up, with "Nowe wiadomości ↓" when messages arrive meanwhile.
//
// The reader's position is what the reader did: the scroll event that shows the offset the
// page itself has just set is the page's own and changes nothing, so content that grew after
// the page scrolled to the end (an image loading) never reads as "scrolled up". A hidden area
// (another view) has no offset of its own; what was taken stays for when it shows again.
const CHAT_BOTTOM_THRESHOLD_PX = 5;

let followingEnd = true;
let readerOffset = 0;
let offsetSetByPage = null; // until the next scroll event

function messageArea() {
  return document.getElementById("chatMessages");
}

function isHidden(area) {
  return area.clientHeight === 0;
}

function isAtEnd(area) {
  return area.scrollHeight - (area.scrollTop + area.clientHeight) < CHAT_BOTTOM_THRESHOLD_PX;
}

function showNewMessagesNotice(shown) {
  const notice = document.getElementById("chatNewMessagesBtn");
  if (notice) notice.hidden = !shown;
}

function setOffset(area, offset) {
  area.scrollTop = offset;
  offsetSetByPage = area.scrollTop; // as the browser clamped it
  readerOffset = offsetSetByPage;
}

function takeReaderPosition() {
  const area = messageArea();
  const pageOwn = area.scrollTop === offsetSetByPage;
  offsetSetByPage = null;
  if (isHidden(area) || pageOwn) return;
  followingEnd = isAtEnd(area);
  readerOffset = area.scrollTop;
  if (followingEnd) showNewMessagesNotice(false);
}

// To the end, following it from now on.
export function scrollChatToEnd() {
  const area = messageArea();
  followingEnd = true;
  showNewMessagesNotice(false);
  if (!isHidden(area)) setOffset(area, area.scrollHeight);
}

// After a redraw: `keepPlace` keeps a reader who has scrolled up where they were (and tells
// them of `arrived` messages); otherwise, or when they follow the end, to the end.
export function placeChatAfterRedraw(keepPlace, arrived) {
  if (!keepPlace || followingEnd) {
    scrollChatToEnd();
    return;
  }
  const area = messageArea();
  if (!isHidden(area)) setOffset(area, readerOffset);
  if (arrived) showNewMessagesNotice(true);
}

// An image that finished loading grew the content: a reader at the end stays there.
function followGrownContent() {
  if (followingEnd) scrollChatToEnd();
}

function bindMessageArea() {
  const area = messageArea();
  if (!area) return;
  area.addEventListener("scroll", takeReaderPosition);
  area.addEventListener("load", followGrownContent, true); // load does not bubble
  const notice = document.getElementById("chatNewMessagesBtn");
  if (notice) notice.addEventListener("click", scrollChatToEnd);
}

bindMessageArea();
