# Doxygen input filter for include/qorv.h: the header keeps plain C comments,
# and this turns them into documentation on the fly.
#  - A section heading "/* ---- Name ---- */" opens a group, one page of the
#    reference per family; the next heading or the closing extern "C" block
#    ends it. A new family in the header gets its page by its heading alone;
#    a comment right below the heading, set apart by a blank line, becomes
#    the page's description.
#  - A comment at the start of a line documents the declarations right
#    after it; when it covers several (cs_getMin and cs_getMax), the others
#    copy the first one's documentation. A record's fields take their
#    trailing comments, or point to the record's description. A comment
#    with no declaration right below it stays a plain comment.
#  - "%" in comments is escaped (Doxygen would drop it from "%D").
function escape(text) {
  gsub(/%/, "\\%", text)
  return text
}
function groupId(title,   id) {
  id = tolower(title)
  gsub(/[^a-z0-9]+/, "_", id)
  sub(/^_/, "", id)
  sub(/_$/, "", id)
  return id
}
# The name a declaration starting at line m declares.
function declared(m,   text) {
  text = line[m]
  if (text ~ /^#define /) {
    split(text, part, " ")
    return part[2]
  }
  if (match(text, /\(\*[A-Za-z_][A-Za-z0-9_]*\)/)) return substr(text, RSTART + 2, RLENGTH - 3)
  if (match(text, /[A-Za-z_][A-Za-z0-9_]*\(/)) return substr(text, RSTART, RLENGTH - 1)
  sub(/ *[;{]$/, "", text)
  match(text, /[A-Za-z_][A-Za-z0-9_]*$/)
  return substr(text, RSTART, RLENGTH)
}
{ line[NR] = $0 }
END {
  open = 0
  i = 1
  while (i <= NR) {
    l = line[i]
    if (l ~ /^\/\* ---- .* -+ \*\/$/) {
      title = l
      sub(/^\/\* ---- /, "", title)
      sub(/ -+ \*\/$/, "", title)
      if (open) print "/** @} */"
      print "/** @defgroup " groupId(title) " " title
      i++
      # A comment right below the heading and followed by a blank line
      # describes the whole family.
      if (line[i] ~ /^\/\* /) {
        j = i
        while (j < NR && line[j] !~ /\*\/$/) j++
        if (line[j + 1] == "") {
          for (m = i; m <= j; m++) {
            text = escape(line[m])
            sub(/^(\/\*)? +/, "", text)
            sub(/ ?\*\/$/, "", text)
            print " * " text
          }
          i = j + 1
        }
      }
      print " *  @{ */"
      open = 1
      continue
    }
    if (l ~ /^\/\*( |$)/) {
      j = i
      while (j < NR && line[j] !~ /\*\/$/) j++
      k = j + 1
      while (k <= NR && line[k] != "" && line[k] !~ /^\/\*/ && line[k] !~ /^#(if|else|endif|include)/) {
        k++
      }
      # A comment with no declaration below it documents nothing.
      if (k == j + 1 && l != "/*") {
        for (m = i; m <= j; m++) print line[m]
        i = j + 1
        continue
      }
      for (m = i; m <= j; m++) {
        text = escape(line[m])
        if (m == i) {
          if (text == "/*") text = "/** @file"
          else sub(/^\/\*/, "/**", text)
        }
        print text
      }
      first = ""
      start = 1
      depth = 0
      for (m = j + 1; m < k; m++) {
        text = line[m]
        if (text ~ /\}/) depth--
        if (depth > 0) {
          # A record's field: its trailing comment documents it, or the
          # record's description does.
          if (text ~ /;$/) text = text " /**< As the record's description says. */"
          else if (sub(/;[ \t]*\/\* /, "; /**< ", text)) text = escape(text)
        } else if (start) {
          if (first == "") first = declared(m)
          else print "/** @copydoc " first " */"
        }
        if (text ~ /\{/) depth++
        print text
        start = depth == 0 && (line[m] ~ /;$/ || line[m] ~ /^#define /)
      }
      i = k
      continue
    }
    if (l == "#ifdef __cplusplus" && open) {
      print "/** @} */"
      open = 0
    }
    print l
    i++
  }
}
