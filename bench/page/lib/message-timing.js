// Messages as people see them, timed across the pages of one browser (the pages and the
// benchmark read one clock, the machine's):
// - when a page's write of a chat shard was answered: each page records the answers to its
//   shard writes from before it loads, and a send resolves the answer time of its stored write;
// - when a message was first drawn in a page's conversation view;
// - when a page's unread marks ("(N nowe)" after a name in the chat lists) grew.
// Messages are told apart by a tag in their text.
const { inModules } = require('../../../tests/page/lib/in-page');

const TAG_PATTERN = '~m\\d+~';

function messageTag(serial) {
  return `~m${serial}~`;
}

// Before the context's pages load: every answer to a chat shard write, with its time.
function recordShardWrites(context) {
  return context.addInitScript(() => {
    const send = window.fetch.bind(window);
    const writes = [];
    window.benchShardWrites = writes;
    window.fetch = async (input, init) => {
      const response = await send(input, init);
      if (init && init.method === 'PUT' && /\/contents\/Chating\d*\.json$/.test(String(input))) {
        writes.push({ ok: response.ok, at: Date.now() });
      }
      return response;
    };
  });
}

// Sends `text` into the conversation the page has open: { done, status, answerAt } with the
// time the stored write was answered (null when none was, or the page records no writes).
function sendText(page, text) {
  return inModules(page, async (m, message) => {
    const writes = window.benchShardWrites || [];
    const from = writes.length;
    document.getElementById('chatText').value = message;
    const done = (await m.sendChatText()) === true;
    const stored = writes.slice(from).filter((write) => write.ok);
    return { done, status: document.getElementById('chatStatus').textContent, answerAt: stored.length > 0 ? stored[stored.length - 1].at : null };
  }, text);
}

// From now on the page notes when each tagged message is first drawn in its conversation view.
function watchDrawnMessages(page) {
  return page.evaluate((pattern) => {
    const drawn = {};
    window.benchDrawn = drawn;
    const note = (node) => {
      for (const tag of (node.textContent || '').match(new RegExp(pattern, 'g')) || []) {
        if (!(tag in drawn)) drawn[tag] = Date.now();
      }
    };
    new MutationObserver((records) => {
      for (const record of records) record.addedNodes.forEach(note);
    }).observe(document.getElementById('chatMessages'), { childList: true, subtree: true });
  }, TAG_PATTERN);
}

// Tag -> the time it was first drawn.
function drawnMessages(page) {
  return page.evaluate(() => window.benchDrawn || {});
}

// From now on the page notes its unread marks by conversation, "user:ID" (a friend) or
// "group:ID": the count shown now (`base`) and every rise above the highest count yet, as
// [count, time]. Watching again starts anew.
function watchUnreadMarks(page) {
  return page.evaluate(() => {
    if (window.benchStopMarks) window.benchStopMarks();
    const lists = { chatFriendsList: 'user', chatGroupsList: 'group' };
    const marks = {};
    window.benchMarks = marks;
    const scan = () => {
      const now = Date.now();
      for (const [listId, kind] of Object.entries(lists)) {
        for (const item of document.querySelectorAll(`#${listId} .list-item`)) {
          const mark = item.querySelector('.unread-mark');
          const shown = mark ? /\((\d+) nowe\)/.exec(mark.textContent) : null;
          const count = shown ? Number(shown[1]) : 0;
          const key = `${kind}:${item.dataset.id}`;
          if (!marks[key]) {
            marks[key] = { base: count, top: count, rises: [] };
          } else if (count > marks[key].top) {
            marks[key].top = count;
            marks[key].rises.push([count, now]);
          }
        }
      }
    };
    scan();
    const observer = new MutationObserver(scan);
    for (const listId of Object.keys(lists)) {
      observer.observe(document.getElementById(listId), { childList: true, subtree: true, characterData: true });
    }
    window.benchStopMarks = () => observer.disconnect();
  });
}

function unreadMarks(page) {
  return page.evaluate(() => window.benchMarks || {});
}

// The mark of a message in a receiver's chat lists: its sender's entry for a direct message,
// the group's for a group message.
function markKey(conversation, senderId) {
  return conversation.kind === 'group' ? `group:${conversation.id}` : `user:${senderId}`;
}

// How long after `answerAt` the mark of `key` first showed the `nth` message since watching
// began; null when it never did.
function markDelay(marks, key, nth, answerAt) {
  const mark = marks[key];
  const rise = mark ? mark.rises.find(([count]) => count >= mark.base + nth) : null;
  return rise ? rise[1] - answerAt : null;
}

module.exports = {
  messageTag, recordShardWrites, sendText, watchDrawnMessages, drawnMessages, watchUnreadMarks, unreadMarks, markKey, markDelay,
};
