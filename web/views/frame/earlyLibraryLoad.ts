// Starts reading the page's library before anything else of the page's script runs: the entry imports
// this first, so the store's opening round trip is under way while React and the views are evaluated.
import { startPageLibraryLoad } from "../../data/store/libraryState";
import { loadLibraryLayout } from "../../data/store/viewPreferences";
import { screenfulOfBooks } from "../library/screenfulOfBooks";
import { readFirstLibraryPage } from "../library/firstLibraryPage";
import { libraryReadFollower } from "../library/libraryReadFollower";
import { sortCollator } from "../../data/records/textKeys";

// The first paint shows only the books the window has room for: each card more is drawn for nothing.
const screenful = screenfulOfBooks(loadLibraryLayout(), window.innerWidth, window.innerHeight);
// Each page of the whole read is tested against the shelves and collated as it arrives.
startPageLibraryLoad((repository) => readFirstLibraryPage(repository, screenful), libraryReadFollower());

// The first page is sorted with the library's collator, and the first collator built loads the locale's
// collation data: that is done in an idle moment while the store is still being read.
if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(() => sortCollator());
