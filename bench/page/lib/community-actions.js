// Actions of the community benchmarks as a person's page does them, each resolving
// { done, status } with what the status line shows afterwards.
const { inModules } = require('../../../tests/page/lib/in-page');

// Adds the person with this ID as a friend.
function addFriend(page, id) {
  return inModules(page, async (m, friendId) => {
    document.getElementById('friendInput').value = friendId;
    const done = await m.addFriendAction();
    return { done, status: document.getElementById('friendsStatus').textContent };
  }, id);
}

// Adds a one-pixel GIF with this title to the library, as the GIF row does it: a file in the
// chooser, a title and a category, then the add.
function addGif(page, title) {
  return inModules(page, async (m, gifTitle) => {
    const bytes = Uint8Array.from(atob('R0lGODlhAQABAAAAACw='), (c) => c.charCodeAt(0));
    const chosen = new DataTransfer();
    chosen.items.add(new File([bytes], 'bench.gif', { type: 'image/gif' }));
    document.getElementById('gifFileInput').files = chosen.files;
    document.getElementById('gifTitleInput').value = gifTitle;
    document.getElementById('gifCategoryInput').value = 'bench';
    await m.uploadGif();
    const status = document.getElementById('gifUploadStatus').textContent;
    return { done: status === 'GIF dodany.', status };
  }, title);
}

// What became of an action: "done", "failed" (the store's or the network's error) or
// "refused" (a rule of the page said no).
function outcomeOf(result) {
  return result.done ? 'done' : /^Błąd/.test(result.status) ? 'failed' : 'refused';
}

module.exports = { addFriend, addGif, outcomeOf };
