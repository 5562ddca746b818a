"use strict";
// The details of the chosen group, so far only its name (or "(brak danych)" when the group
// record is gone); owner, members and roles come with the group operations.

function showGroupDetails(gid) {
  const group = groupRecord(gid);
  document.getElementById("groupDetails").textContent = group ? shownText(group.name) : "(brak danych)";
}
