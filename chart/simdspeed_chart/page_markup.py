"""The page's markup that every part of it writes: escaped text, paragraphs, and
tables with a header cell above each column and before each line."""

import html


def e(text):
    return html.escape(str(text), quote=True)


def paragraphs(lines):
    return "".join(f"<p>{e(line)}</p>" for line in lines if line)


def figure_cell(text):
    """A figure's cell, its interval kept on one line: the cell breaks between the figure and its interval alone."""
    figure, bracket, interval = str(text).partition(" [")
    return e(figure) + (f' <span class="interval">[{e(interval)}</span>' if bracket else "")


def text_table(caption, header, lines, table_id=None, left=None):
    """A table of text: header, the columns' names; each line, its row's name (a
    header cell) and its cells. The cells of the columns before left (counting the
    row's name as column 0) are aligned left, all of them where left is None."""
    head = "".join(f'<th scope="col">{e(name)}</th>' for name in header)
    body = "".join("<tr>" + f'<th scope="row">{e(line[0])}</th>'
                   + "".join(f'<td{" class=left" if left is None or index < left else ""}>{figure_cell(value)}</td>'
                             for index, value in enumerate(line[1:], start=1)) + "</tr>" for line in lines)
    named = f' id="{e(table_id)}"' if table_id else ""
    return (f'<div class="scroll"><table{named}><caption>{e(caption)}</caption><thead><tr>{head}</tr>'
            f"</thead><tbody>{body}</tbody></table></div>")
