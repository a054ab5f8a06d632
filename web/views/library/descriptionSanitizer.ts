// Book descriptions from catalogues may hold HTML: only a small allow-list is ever shown, and links
// keep only web and mail addresses.
import DOMPurify, { type DOMPurify as Purifier } from "dompurify";

const allowedTags = ["p", "br", "b", "strong", "i", "em", "u", "s", "strike", "ul", "ol", "li", "blockquote", "a", "small", "sub", "sup", "h2", "h3", "h4"];
const richTagPattern = new RegExp(`</?(?:${allowedTags.join("|")})\\b`, "i");
const safeLinkPattern = /^(?:https?:|mailto:)/i;

let descriptionSanitizer: Purifier | undefined;

function sanitizer(): Purifier {
  if (descriptionSanitizer) return descriptionSanitizer;
  const purifier = DOMPurify(window);
  purifier.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName !== "A") return;
    const href = node.getAttribute("href") ?? "";
    if (!safeLinkPattern.test(href.trim())) node.removeAttribute("href");
    else {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    }
  });
  descriptionSanitizer = purifier;
  return purifier;
}

export function isRichDescription(description: string): boolean {
  return richTagPattern.test(description);
}

export function sanitizeDescription(description: string): string {
  // data-* and aria-* pass the attribute list unless turned off on their own.
  return sanitizer().sanitize(description, {
    ALLOWED_TAGS: allowedTags,
    ALLOWED_ATTR: ["href", "title"],
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}
