// The details of the chosen group: name, ID, owner, and a table of the members with their
// roles. Labels and table are the page's own markup; every stored value goes in as text.
import { getUserById, groupRecord, isBanned } from "../accounts/account-document.js";
import { profileLine } from "../shell/shell.js";
import { drawEach, shownText, storedIds } from "../store/stored-values.js";

const MEMBER_TABLE_COLUMNS = ["Nick", "ID", "Rola"];

function groupRole(group, userId) {
  if (userId === group.owner) return "Właściciel";
  if (storedIds(group.moderators).includes(userId)) return "Moderator";
  return "Członek";
}

// A member's nick, "?" when the record is gone, with the marker of a banned user.
function memberNick(user) {
  if (!user) return "?";
  const nick = shownText(user.nick);
  return isBanned(user) ? nick + " (ZBANOWANY)" : nick;
}

function tableRow(cellTag, texts) {
  const row = document.createElement("tr");
  for (const text of texts) {
    const cell = document.createElement(cellTag);
    cell.textContent = text;
    row.append(cell);
  }
  return row;
}

// Border 1, cell padding 2, cell spacing 0; the style sheet collapses the borders and sets
// the 11 px text.
function memberTable(group) {
  const table = document.createElement("table");
  table.className = "group-members";
  table.border = "1";
  table.cellPadding = "2";
  table.cellSpacing = "0";
  const body = document.createElement("tbody");
  body.append(tableRow("th", MEMBER_TABLE_COLUMNS));
  const members = storedIds(group.members);
  body.append(drawEach(members, (id) => tableRow("td", [memberNick(getUserById(id)), id, groupRole(group, id)])));
  if (members.length === 0) {
    const row = tableRow("td", ["(brak członków)"]);
    row.firstChild.colSpan = MEMBER_TABLE_COLUMNS.length;
    body.append(row);
  }
  table.append(body);
  return table;
}

function ownerText(group) {
  const owner = getUserById(group.owner);
  return (owner ? shownText(owner.nick) : "?") + " [" + shownText(group.owner) + "]";
}

export function showGroupDetails(gid) {
  const area = document.getElementById("groupDetails");
  const group = groupRecord(gid);
  if (!group) {
    area.textContent = "(brak danych)";
    return;
  }
  area.replaceChildren();
  profileLine(area, "Nazwa:", shownText(group.name));
  profileLine(area, "ID grupy:", shownText(group.id));
  profileLine(area, "Właściciel:", ownerText(group));
  profileLine(area, "Członkowie:", "");
  area.append(memberTable(group));
}
